#include "engine/SceneLoad.h"

#include <array>
#include <vector>

#include "engine/Engine.h"
#include "model/ModelOrigin.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

using Rows = std::array<double, 12>;

bool sameOrigin(const double a[3], const double b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void placeCamera(velRenderer& camera, const SceneOrigin& before) {
    const double real[3] = {toReal(camera.x, before.x), toReal(camera.y, before.y),
                            toReal(camera.z, before.z)};
    camera.x = toStored(real[0], camera.origin.x);
    camera.y = toStored(real[1], camera.origin.y);
    camera.z = toStored(real[2], camera.origin.z);
}

// A model whose translation is not zero, other than the one being loaded.
bool anyMoved(const Engine& engine, const velModel& loading) {
    for (const auto& m : engine.models) {
        const float* a = m->affineMatrix;
        if (m.get() != &loading && (m->flags & Loaded) && (a[12] != 0 || a[13] != 0 || a[14] != 0))
            return true;
    }
    return false;
}

}  // namespace

bool loadIntoScene(Engine& engine, velModel& model, const char* file, bool append,
                   const Rgba* colour) {
    std::vector<Rows> placed(engine.models.size());
    for (size_t i = 0; i < engine.models.size(); ++i)
        realMatrixRows(*engine.models[i], placed[i].data());
    Rows own;
    realMatrixRows(model, own.data());
    const double modelBefore[3] = {model.origin[0], model.origin[1], model.origin[2]};
    const SceneOrigin sceneBefore = sceneOriginOf(model);

    if (engine.renderer) engine.renderer->origin.frozen = anyMoved(engine, model);
    const bool loaded = model.loadFile(file, append, colour);
    if (engine.renderer) engine.renderer->origin.frozen = false;

    if (sceneOriginOf(model).chosen != sceneBefore.chosen) {
        for (size_t i = 0; i < engine.models.size(); ++i)
            if (engine.models[i].get() != &model)
                setRealMatrixRows(*engine.models[i], placed[i].data());
        if (engine.renderer) placeCamera(*engine.renderer, sceneBefore);
        setRealMatrixRows(model, own.data());
    } else if (!sameOrigin(modelBefore, model.origin)) {
        setRealMatrixRows(model, own.data());
    }
    return loaded;
}
