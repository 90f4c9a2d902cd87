#include "engine/SceneLoad.h"

#include <array>
#include <vector>

#include "engine/EditJournal.h"
#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "model/ModelOrigin.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

using Rows = std::array<double, 12>;

bool sameOrigin(const double a[3], const double b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// A scene position (the camera, the dropped light) kept at its real place.
void keepPlace(float& x, float& y, float& z, const SceneOrigin& before, const SceneOrigin& now) {
    x = toStored(toReal(x, before.x), now.x);
    y = toStored(toReal(y, before.y), now.y);
    z = toStored(toReal(z, before.z), now.z);
}

// A model whose translation is not zero, other than `loading` (null for none).
bool anyMoved(const Engine& engine, const velModel* loading) {
    for (const auto& m : engine.models) {
        const float* a = m->affineMatrix;
        if (m.get() != loading && (m->flags & Loaded) && (a[12] != 0 || a[13] != 0 || a[14] != 0))
            return true;
    }
    return false;
}

// The file loaded into the model, choosing no scene origin while another model has been
// moved by hand.
bool loadBesideMovedModels(Engine& engine, velModel& model, const char* file, bool append,
                           const Rgba* colour) {
    if (!engine.renderer) return model.loadFile(file, append, colour);
    const SceneOriginFreeze freeze(engine.renderer->origin, anyMoved(engine, &model));
    return model.loadFile(file, append, colour);
}

std::vector<Rows> realPlacements(const Engine& engine) {
    std::vector<Rows> placed(engine.models.size());
    for (size_t i = 0; i < engine.models.size(); ++i)
        realMatrixRows(*engine.models[i], placed[i].data());
    return placed;
}

// After the scene origin changed from `before`: every model but `skip` gets its real
// placement back, and the camera and the dropped light their real places.
void keepRealPlaces(Engine& engine, const std::vector<Rows>& placed, const SceneOrigin& before,
                    const velModel* skip) {
    for (size_t i = 0; i < engine.models.size(); ++i)
        if (engine.models[i].get() != skip) setRealMatrixRows(*engine.models[i], placed[i].data());
    if (velRenderer* r = engine.renderer) {
        keepPlace(r->x, r->y, r->z, before, r->origin);
        keepPlace(r->light.lx, r->light.ly, r->light.lz, before, r->origin);
    }
}

}  // namespace

bool chooseOriginAt(Engine& engine, double x, double y, double z) {
    velRenderer* r = engine.renderer;
    if (!r || r->origin.chosen || !isLargePosition(x, y, z) || anyMoved(engine, nullptr))
        return false;
    const std::vector<Rows> placed = realPlacements(engine);
    const SceneOrigin before = r->origin;
    engine.journal->beforeOriginChange();
    chooseSceneOrigin(r->origin, x, y, z);
    logLine(1, "Scene origin: %.0f %.0f %.0f", r->origin.x, r->origin.y, r->origin.z);
    keepRealPlaces(engine, placed, before, nullptr);
    engine.journal->afterOriginChange();
    return true;
}

bool loadIntoScene(Engine& engine, velModel& model, const char* file, bool append,
                   const Rgba* colour) {
    engine.journal->beforeLoad();
    const std::vector<Rows> placed = realPlacements(engine);
    Rows own;
    realMatrixRows(model, own.data());
    const double modelBefore[3] = {model.origin[0], model.origin[1], model.origin[2]};
    const SceneOrigin sceneBefore = sceneOriginOf(model);

    const bool loaded = loadBesideMovedModels(engine, model, file, append, colour);

    if (sceneOriginOf(model).chosen != sceneBefore.chosen) {
        keepRealPlaces(engine, placed, sceneBefore, &model);
        setRealMatrixRows(model, own.data());
    } else if (!sameOrigin(modelBefore, model.origin)) {
        setRealMatrixRows(model, own.data());
    }
    engine.journal->afterLoad(model);
    return loaded;
}
