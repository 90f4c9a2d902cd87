// `model N nvm ...`: loading a reconstruction, the sparse search, the overlay flags,
// match stepping and camera browsing. Within one camera command the steps run in the
// order ordering, selection, re-projection, diagnostics (which end the command),
// set-active, see.
#include <memory>
#include <string>

#include "cli/TokenIds.h"
#include "cli/velCliThread.h"
#include "engine/CameraStatus.h"
#include "engine/Engine.h"
#include "engine/ExecutorBlocks.h"
#include "engine/MessageLog.h"
#include "engine/TokenReaders.h"
#include "model/velModel.h"
#include "nvm/CameraBrowsing.h"
#include "nvm/NvmData.h"
#include "nvm/NvmModelReader.h"
#include "render/velRenderer.h"

namespace {

// The model id defaults to 0. A failure prints only the loader's error, and the line goes on.
void loadReconstruction(Engine& engine, velCliThread& line, velModel& model, const char* file) {
    if (!loadModelNvm(model, engine.renderer, file, tokenInt(line, tok::NvmModelId, 0)))
        line.print("%s\r\n", lastError());
}

struct OverlayWord {
    uint16_t id;
    unsigned bits;
};

// HideAll gathers all four bits, so the overlays switch together.
constexpr OverlayWord kOverlayWords[] = {
    {tok::Image, NvmOverlayImage},
    {tok::PlanarPoints, NvmOverlayPlanarPoints},
    {tok::SpatialPoints, NvmOverlaySpatialPoints},
    {tok::Matching, NvmOverlayMatching},
    {tok::HideAll,
     NvmOverlayImage | NvmOverlayPlanarPoints | NvmOverlaySpatialPoints | NvmOverlayMatching},
};

void runShowHide(Engine& engine, velCliThread& line, NvmData& nvm) {
    unsigned bits = 0;
    for (const OverlayWord& w : kOverlayWords)
        if (hasToken(line, w.id)) bits |= w.bits;
    // Show passes true. Any other case, such as hide or hide-all, passes false. Nothing changes
    // when no overlay word matched.
    if (bits) changeOverlayFlags(*engine.renderer, bits, hasToken(line, tok::Show));
    // The range is the shared reprojection setting that `view raster-range` changes. When a line
    // holds both words, next runs before previous.
    const float range = engine.reprojection.rasterRange;
    if (hasToken(line, tok::NextMatch)) stepMatch(nvm, *engine.renderer, 1, range);
    if (hasToken(line, tok::PrevMatch)) stepMatch(nvm, *engine.renderer, -1, range);
}

struct OrderWord {
    uint16_t id;
    CameraOrdering ordering;
};

constexpr OrderWord kOrderWords[] = {
    {tok::OrderDistance, CameraOrdering::Distance}, {tok::OrderDepth, CameraOrdering::Depth},
    {tok::OrderName, CameraOrdering::Name},         {tok::OrderIndex, CameraOrdering::Index},
    {tok::OrderSeen, CameraOrdering::Seen},
};

// True when an ordering ran.
bool runOrdering(velCliThread& line, NvmData& nvm) {
    // Only the first ordering word in table order runs. The offset defaults to 0.
    for (const OrderWord& w : kOrderWords) {
        if (!hasToken(line, w.id)) continue;
        orderCameras(nvm, w.ordering, tokenFloat(line, tok::Offset, 0.0f));
        stepCamera(nvm, 1);  // for its log line only
        return true;
    }
    return false;
}

struct StepWord {
    uint16_t id;
    int step;
};

// Current, all and first step by 0, which picks a camera without moving the position. The first
// matching word in table order wins.
constexpr StepWord kStepWords[] = {
    {tok::Next, 1}, {tok::Prev, -1}, {tok::CurrentCamera, 0}, {tok::AllCameras, 0}, {tok::First, 0},
};

NvmCamera* selectCamera(velCliThread& line, NvmData& nvm) {
    for (const StepWord& w : kStepWords)
        if (hasToken(line, w.id)) return stepCamera(nvm, w.step);
    // Without a step word, the camera is looked up by name. A missing name prints "<unknown>".
    const char* word = tokenTextOr(line, tok::CameraSpec, nullptr);
    NvmCamera* camera = word ? findCamera(nvm, word) : nullptr;
    if (!camera) line.print("Cannot find camera '%s'\r\n", word ? word : "<unknown>");
    return camera;
}

// True when a diagnostic was printed (it ends the command).
bool runDiag(velCliThread& line, const NvmData& nvm, const NvmCamera& camera) {
    // The reprojection point's missing coordinates default to 0.
    if (hasToken(line, tok::DiagInfo)) {
        printLines(line, cameraInfoText(camera));
    } else if (hasToken(line, tok::DiagMeasurements)) {
        printLines(line, cameraMeasurementsText(nvm, camera));
    } else if (hasToken(line, tok::DiagReproject)) {
        const float point[3] = {tokenFloat(line, tok::X, 0), tokenFloat(line, tok::Y, 0),
                                tokenFloat(line, tok::Z, 0)};
        printLines(line, cameraReprojectText(camera, point));
    } else {
        // A bare `diag` with no known subcommand ends the command and prints nothing.
        return hasToken(line, tok::Diag);
    }
    return true;
}

// True when the command ends here.
bool runCamera(Engine& engine, velCliThread& line, NvmData& nvm) {
    // An ordering without `first` returns false at once, so this line selects no camera.
    const bool ordered = runOrdering(line, nvm);
    if (ordered && !hasToken(line, tok::First)) return false;
    NvmCamera* camera = selectCamera(line, nvm);
    // A camera that is not found ends the line; selectCamera has already printed the error.
    if (!camera) return true;
    // Re-projection needs the owning model. `all-cameras` passes null, which asks for every
    // camera.
    if (hasToken(line, tok::Reproject) && nvm.owner)
        runCameraReproject(engine, line, *nvm.owner,
                           hasToken(line, tok::AllCameras) ? nullptr : camera);
    // A diagnostic ends the command before set-active and see.
    if (runDiag(line, nvm, *camera)) return true;
    if (hasToken(line, tok::SetActive)) setActiveCamera(nvm, *camera);
    if (hasToken(line, tok::See)) {
        seeCamera(nvm, *camera, *engine.renderer);
        // The scene camera moved: the status line shows where to, as for every move.
        setCameraStatus(engine);
    }
    return false;
}

}  // namespace

bool runNvmLoadOrSearch(Engine& engine, velCliThread& line, velModel& model) {
    // A file takes precedence over both searches.
    if (const char* file = tokenTextOr(line, tok::NvmFile, nullptr)) {
        loadReconstruction(engine, line, model, file);
    } else if (hasToken(line, tok::Search) && !hasToken(line, tok::Dense)) {
        std::string text;
        const bool found = searchSparse(model, model.nvm.get(), hasToken(line, tok::Reorder), text);
        printLines(line, text);
        // An empty result ends the line; the search text is printed either way.
        return !found;
    } else if (hasToken(line, tok::Search)) {
        return !runDenseSearch(engine, line, model);
    }
    return false;
}

bool runNvmBrowsing(Engine& engine, velCliThread& line, velModel& model) {
    // Browsing needs both loaded NVM data and the `nvm` word on the line.
    if (!model.nvm || !hasToken(line, tok::Nvm)) return false;
    if (hasToken(line, tok::Show) || hasToken(line, tok::Hide))
        runShowHide(engine, line, *model.nvm);
    if (hasToken(line, tok::NvmCamera)) return runCamera(engine, line, *model.nvm);
    return false;
}
