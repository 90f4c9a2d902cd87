/*
 * Applies per-model display choices (a decimation step, which of points, faces or edges is shown,
 * labels and splays), calling the renderer's modelChanged when the drawn geometry changes.
 */
#include "model/ModelDisplay.h"

#include "render/velRenderer.h"

namespace {
constexpr uint32_t kDisplayModes = ShowPoints | ShowFaces | ShowEdges;
constexpr uint32_t kMaxDecimation = 16;

void showOnly(velModel& model, uint32_t mode) {
    // All three display bits are cleared before the chosen one is set, so at most one mode stays
    // on; a mode of 0 shows none.
    model.flags = (model.flags & ~kDisplayModes) | mode;
}
}  // namespace

void applyDisplay(velModel& model, DisplayCommand command) {
    switch (command) {
    case DisplayCommand::Refine:
        // Decimation stays within 0..kMaxDecimation; a step at either limit leaves the rate as it
        // is but still notifies the renderer.
        if (model.decimationRate > 0) --model.decimationRate;
        break;
    case DisplayCommand::Generalize:
        if (model.decimationRate < kMaxDecimation) ++model.decimationRate;
        break;
    case DisplayCommand::Points: showOnly(model, ShowPoints); break;
    case DisplayCommand::Faces: showOnly(model, ShowFaces); break;
    case DisplayCommand::Edges: showOnly(model, ShowEdges); break;
    case DisplayCommand::None: showOnly(model, 0); break;
    }
    if (model.renderer) model.renderer->modelChanged(&model);
}

void showLabels(velModel& model, bool on) { model.display.labels = on; }

void showSplays(velModel& model, bool on) {
    if (model.display.splays == on) return;
    model.display.splays = on;
    if (model.renderer) model.renderer->modelChanged(&model);
}

bool hasLegKind(const velModel& model, uint8_t kind) {
    // A model without leg flags has no leg of any kind; otherwise the first face whose byte holds
    // every bit of kind ends the scan.
    if (!model.legFlags) return false;
    for (uint32_t f = 0; f < model.faceCount; ++f)
        if ((model.legFlags[f] & kind) == kind) return true;
    return false;
}
