/*
 * Turns summed pointer motion into a camera, photograph or model change, chosen by the current
 * view and by whether a model index is being edited. leftDrag and rightDrag each pick one path: in
 * the photograph view they send pan or cursor actions to the Engine; with an edited model they
 * rotate, scale or translate its matrix in place and request a redraw; otherwise they turn the
 * camera or start a measure or mark drag. startModelDrag and finishModelDrag bracket a press and
 * its release through a ModelDragEdit, so that only a changed placement becomes a command.
 */
#include "engine/DragDispatch.h"

#include <algorithm>
#include <cstdlib>

#include "engine/CameraStatus.h"
#include "engine/CommandText.h"
#include "engine/DragAction.h"
#include "engine/Engine.h"
#include "model/ModelOrigin.h"
#include "model/Transform.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

// Returns null for any index outside the model slots, -1 included, so callers can pass the edited
// index unchecked.
velModel* modelAt(const Engine& engine, int index) {
    if (index < 0 || static_cast<size_t>(index) >= engine.models.size()) return nullptr;
    return engine.models[static_cast<size_t>(index)].get();
}

// Plan view rotates about yaw and cross-section about roll; any other view value rotates about
// pitch.
RotationAxis editAxis(int viewMode) {
    switch (viewMode) {
    case ViewPlan: return RotationAxis::Yaw;
    case ViewXsect: return RotationAxis::Roll;
    default: return RotationAxis::Pitch;  // profile and every other view
    }
}

void editByLeftDrag(Engine& engine, velModel& m, int dx, int dy, bool shift) {
    const velRenderer& r = *engine.renderer;
    // Horizontal motion rotates by 0.5 per pixel, or 0.1 per pixel with Shift.
    if (dx != 0)
        rotateAboutCamera(m, r, static_cast<float>(dx) * (shift ? 0.1f : 0.5f),
                          editAxis(r.viewMode));
    if (dy != 0) {
        // The scale factor grows with the vertical distance: dy = 20 gives 20/40 + 1 = 1.5, or
        // 20/400 + 1 = 1.05 with Shift. An upward drag (dy < 0) uses the reciprocal, so equal and
        // opposite drags cancel.
        float s = static_cast<float>(std::abs(dy)) / (shift ? 400.0f : 40.0f) + 1.0f;
        if (dy < 0) s = 1.0f / s;
        scaleAboutCamera(m, r, s);
    }
}

void moveByRightDrag(Engine& engine, velModel* m, int dx, int dy, bool shift) {
    const velRenderer& r = *engine.renderer;
    float t[3] = {0, 0, 0};
    // Maps the screen axes onto model axes for each view. In any other view t stays zero and the
    // model does not move.
    if (r.viewMode == ViewPlan) {
        t[0] = static_cast<float>(-dx);
        t[2] = static_cast<float>(-dy);
    } else if (r.viewMode == ViewProfile) {
        t[1] = static_cast<float>(-dy);
        t[2] = static_cast<float>(dx);
    } else if (r.viewMode == ViewXsect) {
        t[0] = static_cast<float>(-dx);
        t[1] = static_cast<float>(-dy);
    }
    // Only view indices 0 to 5 are read from views. Any other index gives a zero zoom and hence a
    // zero step.
    const float zoom = (r.viewMode >= 0 && r.viewMode < 6) ? r.views[r.viewMode].zoom : 0.0f;
    // A zero zoom would turn the step into infinities in the model's matrix.
    const float k = shift ? 0.05f : (zoom != 0.0f ? 0.5f / zoom : 0.0f);
    // A null model, from an index out of range, is skipped, but the caller still sets redraw.
    if (m) translateModel(*m, t[0] * k, t[1] * k, t[2] * k);
}

}  // namespace

void leftDrag(Engine& engine, int editedModel, int dx, int dy, bool shift) {
    // In the photograph view a left drag pans it by 0.01 per pixel, or a fifth of that with Shift.
    if (engine.renderer->viewMode == ViewNvmcam) {
        const float f = shift ? 0.2f : 1.0f;
        if (dx != 0) engine.dragAction(DragPanX, static_cast<float>(dx) * 0.01f * f, 0, 0, 0, 0);
        if (dy != 0) engine.dragAction(DragPanY, static_cast<float>(dy) * 0.01f * f, 0, 0, 0, 0);
    } else if (editedModel != -1) {
        if (velModel* m = modelAt(engine, editedModel)) editByLeftDrag(engine, *m, dx, dy, shift);
        engine.redraw = 1;
    } else {
        // Turning the camera uses 0.002 × 5 = 0.01 per pixel, or 0.002 per pixel with Shift.
        const float g = shift ? 1.0f : 5.0f;
        if (dx != 0) engine.dragAction(DragYaw, static_cast<float>(dx) * 0.002f * g, 0, 0, 0, 0);
        if (dy != 0) engine.dragAction(DragPitch, static_cast<float>(dy) * 0.002f * g, 0, 0, 0, 0);
    }
    // The status is refreshed on every path, even when nothing moved.
    setCameraStatus(engine);
}

void rightDrag(Engine& engine, int editedModel, int x, int y, int pressX, int pressY, int dx,
               int dy, bool shift, bool shiftNow) {
    if (engine.renderer->viewMode == ViewNvmcam) {
        // Here the freshly polled shiftNow, not shift, chooses the range cursor.
        engine.screenDragAction(shiftNow ? DragCursorRange : DragCursor, 0, pressX, pressY, x, y);
    } else if (editedModel != -1) {
        moveByRightDrag(engine, modelAt(engine, editedModel), dx, dy, shift);
        engine.redraw = 1;
    } else if (shift) {
        // The value is the horizontal distance from the press point: 100 px to the right gives
        // 1.0.
        engine.screenDragAction(DragMarkPoints, static_cast<float>(x - pressX) * 0.01f, pressX,
                                pressY, x, y);
    } else {
        engine.screenDragAction(DragMeasure, 0, pressX, pressY, x, y);
    }
}

void startModelDrag(const Engine& engine, int editedModel, ModelDragEdit& edit) {
    const velModel* m = modelAt(engine, editedModel);
    // An index with no model is recorded as -1, so finishModelDrag then does nothing.
    edit.model = m ? editedModel : -1;
    if (m) std::copy(m->affineMatrix, m->affineMatrix + 16, edit.start);
}

void finishModelDrag(Engine& engine, ModelDragEdit& edit) {
    velModel* m = modelAt(engine, edit.model);
    // Nothing runs when the model is gone or when all 16 values equal the copy taken at the press.
    if (!m || std::equal(edit.start, edit.start + 16, m->affineMatrix)) return;
    double rows[12];
    realMatrixRows(*m, rows);
    // The command text is passed through "%s" so that any percent sign in it is not read as a
    // directive.
    engine.runFormatted("%s", matrixCommand(edit.model, rows).c_str());
    // Taking the current matrix as the new start lets the other button of a chord drag on and
    // report only its own change.
    std::copy(m->affineMatrix, m->affineMatrix + 16, edit.start);
}
