// `model N nvm camera <sel> reproject ...` and `model N nvm search dense ...`: the
// re-projection flags from the matched tokens, the status line of throw-cursor and the
// renderer's notification after commands that change colours or marks.
#include <memory>
#include <string>

#include "cli/TokenIds.h"
#include "cli/velCliThread.h"
#include "engine/Engine.h"
#include "engine/ExecutorBlocks.h"
#include "engine/TokenReaders.h"
#include "model/velModel.h"
#include "nvm/NvmReproject.h"
#include "render/velRenderer.h"

namespace {

// Each matched word ORs in its flag; words that are absent leave their flags clear.
unsigned reprojectFlags(const velCliThread& line) {
    struct Bit {
        uint16_t id;
        unsigned flag;
    };
    static const Bit bits[] = {
        {tok::Recolor, RecolorProjectable},
        {tok::DeleteUnprojectable, DeleteUnprojectable},
        {tok::GrayUnprojectable, GrayUnprojectable},
        {tok::UndeleteColorableCam, UndeleteColorable},
        {tok::DumpProjectable, DumpProjectable},
        {tok::ThrowCursor, ThrowCursor},
        {tok::ReprojectSelection, SelectionOnly},
        {tok::NoMap, NoMap},
        {tok::Summary, Summary},
        {tok::MarkProjectable, MarkProjectable},
    };
    unsigned flags = 0;
    for (const Bit& b : bits)
        if (hasToken(line, b.id)) flags |= b.flag;
    return flags;
}

void showCursorResult(Engine& engine, const velModel& model) {
    const MarkerPoint& m = model.markerPoint;
    // An invalid marker only sets a failure status.
    if (!m.valid) {
        engine.setStatus("Reprojection failed");
        return;
    }
    const float* a = model.affineMatrix;
    // The model's affine matrix is applied with its translation in elements 12 to 14, giving the
    // marker's world position.
    const float wx = a[0] * m.x + a[4] * m.y + a[8] * m.z + a[12];
    const float wy = a[1] * m.x + a[5] * m.y + a[9] * m.z + a[13];
    const float wz = a[2] * m.x + a[6] * m.y + a[10] * m.z + a[14];
    // Both positions leave the program, so both get their origins back.
    const double* mo = model.origin;
    // Without a renderer, a default SceneOrigin is used.
    const SceneOrigin scene = engine.renderer ? engine.renderer->origin : SceneOrigin{};
    // The marker's model coordinates take the model's origin back, and the world position takes
    // the scene origin back.
    engine.setStatus("Reprojected to: model (%.4f, %.4f, %.4f), real (%.4f, %.4f, %.4f)",
                     toReal(m.x, mo[0]), toReal(m.y, mo[1]), toReal(m.z, mo[2]),
                     toReal(wx, scene.x), toReal(wy, scene.y), toReal(wz, scene.z));
}

}  // namespace

void runCameraReproject(Engine& engine, velCliThread& line, velModel& model, NvmCamera* camera) {
    if (!model.nvm) return;
    const unsigned flags = reprojectFlags(line);
    const char* depthFile = tokenTextOr(line, tok::DepthFile, nullptr);
    // The workspace is created on first use and kept on the engine for later calls. Clearing the
    // summary leaves only this run's text in it.
    if (!engine.reprojectWork) engine.reprojectWork = std::make_unique<ReprojectWorkspace>();
    ReprojectWorkspace& work = *engine.reprojectWork;
    work.summary.clear();
    if (camera)
        reprojectCamera(*model.nvm, model, engine.reprojection, *camera, flags, depthFile, work);
    else reprojectAllCameras(*model.nvm, model, engine.reprojection, flags, depthFile, work);
    // The summary is a logged result; the console shows it too.
    line.addToCapture(work.summary.c_str());
    // The status line changes only after throw-cursor.
    if (flags & ThrowCursor) showCursorResult(engine, model);
    // The renderer is notified only for flags that change colours, deletion or marks. Dump,
    // summary and selection-only change nothing it draws.
    if ((flags &
         (RecolorProjectable | DeleteUnprojectable | GrayUnprojectable | MarkProjectable)) &&
        model.renderer)
        model.renderer->modelChanged(&model);
}

bool runDenseSearch(Engine& engine, velCliThread& line, velModel& model) {
    std::string out;
    // The result is returned as found; runNvmLoadOrSearch negates it, so an empty selection ends
    // the line.
    bool found = searchDense(model, model.nvm.get(), engine.reprojection,
                             hasToken(line, tok::NoMap), hasToken(line, tok::Reorder), out);
    printLines(line, out);
    return found;
}
