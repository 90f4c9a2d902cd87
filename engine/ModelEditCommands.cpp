/*
 * Runs the model-editing commands of one parsed line against one model. Each run function reads
 * its tokens from ctx.thread and calls the model routines for transforms, selection and
 * recolouring. A missing number falls back to the default given to the token reader, and messages
 * go to the status line or the thread's output.
 */
#include "engine/ModelEditCommands.h"

#include <cstdlib>

#include "cli/TokenIds.h"
#include "cli/velCliThread.h"
#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "engine/TokenReaders.h"
#include "model/ColorFile.h"
#include "model/ModelOrigin.h"
#include "model/PlaneFit.h"
#include "model/Recolor.h"
#include "model/Selection.h"
#include "model/Transform.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

// Angle and scale words go through strtof; other numbers through atof.
bool tokenStrtof(const cli& line, unsigned id, float& out) {
    const char* text = tokenTextOr(line, id, nullptr);
    if (!text) return false;
    out = std::strtof(text, nullptr);
    return true;
}

// The scene camera; an Engine without a renderer turns about the origin.
SceneCamera sceneCamera(const Engine& engine) {
    return engine.renderer ? SceneCamera(*engine.renderer) : SceneCamera{};
}

}  // namespace

void runTransformToCommand(ModelCommandContext& ctx) {
    const MatchedToken* to = ctx.thread.findToken(tok::TransformTo);
    // A missing target, or a number outside the loaded models, does nothing; Compose is passed on
    // as a flag.
    if (!to || to->value.number < 0 || size_t(to->value.number) >= ctx.engine.models.size()) return;
    transformTo(ctx.model, *ctx.engine.models[size_t(to->value.number)],
                hasToken(ctx.thread, tok::Compose));
}

void runSelectionCommand(ModelCommandContext& ctx) {
    const cli& line = ctx.thread;
    velModel& model = ctx.model;
    // Only the first of these tokens, in this order, runs, so a line naming two selection actions
    // performs one.
    if (hasToken(line, tok::Delete)) {
        selectionDelete(model);
    } else if (hasToken(line, tok::UndeleteAll)) {
        selectionUndeleteAll(model);
    } else if (hasToken(line, tok::SelectionReset)) {
        selectionReset(model);
    } else if (hasToken(line, tok::FitPlane)) {
        // The status line is set only when fitPlane reports success.
        if (fitPlane(model))
            ctx.engine.setStatus("Fit plane: dip %.1f, dip direction %.1f", double(model.dip),
                                 double(model.dipDir));
    } else if (hasToken(line, tok::Grow)) {
        selectionGrow(model, tokenFloat(line, tok::Amount, 0.1f));
    } else if (hasToken(line, tok::WalkEdge)) {
        selectionWalkEdge(model, tokenInt(line, tok::WalkSteps, 1));
    } else if (hasToken(line, tok::Boundary)) {
        selectionBoundary(model);
    } else if (hasToken(line, tok::Component)) {
        selectionComponent(model);
    } else if (hasToken(line, tok::DumpComponents)) {
        selectionDumpComponents(model, "");
    }
}

void runRecolorCommand(ModelCommandContext& ctx) {
    const cli& line = ctx.thread;
    uint8_t colour[4] = {255, 255, 255, 255};
    // A colour and a colour file in the same line both run, the colour first.
    if (tokenColor(line, colour, true))
        recolorModel(ctx.model, Rgba{colour[0], colour[1], colour[2], colour[3]});
    const char* file = tokenTextOr(line, tok::ColorFile, nullptr);
    if (!file) return;
    // Each of the three words adds one option bit for recolorFromFile.
    unsigned options = 0;
    if (hasToken(line, tok::GrayUncolorable)) options |= GrayUncolorable;
    if (hasToken(line, tok::DeleteUncolorable)) options |= DeleteUncolorable;
    if (hasToken(line, tok::UndeleteColorable)) options |= UndeleteColorable;
    // recolorFromFile's failure text is read back through lastError.
    if (!recolorFromFile(ctx.model, file, options))
        ctx.thread.print("Error while recoloring: %s\r\n", lastError());
}

void runTransformCommand(ModelCommandContext& ctx) {
    const cli& line = ctx.thread;
    velModel& model = ctx.model;
    const SceneCamera camera = sceneCamera(ctx.engine);
    float value = 0.0f;
    // A scale that is zero, negative or unreadable (strtof gives 0) is ignored, since only value >
    // 0 passes.
    if (tokenStrtof(line, tok::ScaleFactor, value) && value > 0.0f)
        scaleAboutCamera(model, camera, value);
    if (tokenStrtof(line, tok::Angle, value)) {
        // Roll and yaw must be named; an angle alone turns about the pitch axis.
        const RotationAxis axis = hasToken(line, tok::TransformRoll)  ? RotationAxis::Roll
                                  : hasToken(line, tok::TransformYaw) ? RotationAxis::Yaw
                                                                      : RotationAxis::Pitch;
        rotateAboutCamera(model, camera, value, axis);
    }
    // The translation runs only when a Z word is present; X and Y then default to 0.
    if (hasToken(line, tok::TranslateZ))
        translateModel(model, tokenFloat(line, tok::TranslateX, 0.0f),
                       tokenFloat(line, tok::TranslateY, 0.0f),
                       tokenFloat(line, tok::TranslateZ, 0.0f));
    // The parts of one line run in this order: scale, rotation, translation, then the typed
    // matrix.
    if (hasToken(line, tok::Matrix)) {
        // Typed rows are real; their translation is converted to the stored origins.
        double rows[12];
        for (unsigned k = 0; k < 12; ++k)
            rows[k] = std::atof(tokenTextOr(line, tok::MatrixFirst + k, "0"));
        setRealMatrixRows(model, rows);
    }
}
