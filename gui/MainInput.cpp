// Key and mouse-drag dispatch of the main frame: the canvas records input and calls
// these once per event (keys) or once per timer tick (drags).
#include "engine/Engine.h"
#include "gui/GuiPch.h"
#include "gui/wxVelmo_Main.h"
#include "gui/wxVelmo_Tree.h"
#include "model/Transform.h"
#include "model/velModel.h"
#include "render/velRenderer_AncientGL.h"

namespace {

enum DragCode { DragPitch = 1, DragYaw = 2, DragMarkPoints = 8, DragMeasure = 9,
                DragPanX = 10, DragPanY = 11, DragCursor = 12, DragCursorRange = 13 };

constexpr float kPi = 3.1415927f;

velModel* editedModel(Engine& engine, const wxVelmo_Tree& tree) {
    const int index = tree.editedModel;
    if (index < 0 || static_cast<size_t>(index) >= engine.models.size()) return nullptr;
    return engine.models[static_cast<size_t>(index)].get();
}

RotationAxis editAxis(int viewMode) {
    switch (viewMode) {
    case ViewPlan: return RotationAxis::Yaw;
    case ViewXsect: return RotationAxis::Roll;
    default: return RotationAxis::Pitch;  // profile and every other view
    }
}

void setCameraStatus(Engine& engine) {
    const velRenderer& r = *engine.renderer;
    engine.setStatus("Camera at %f %f %f, looking towards %.1f\xC2\xB0 pitch %+.1f\xC2\xB0",
                     r.x, r.y, r.z, r.yaw / kPi * 180.0, r.pitch / kPi * 180.0);
}

}  // namespace

void wxVelmo_Main::KeyAction(int code, int mode, bool shift) {
    const char* text = findKeyCommand(keyTables, code, mode, shift);
    if (!text) return;
    RunText(text);
    if (code == '/' && shift) tree->ResyncImages();
}

bool wxVelmo_Main::BindsKey(int code) const {
    for (int t = 0; t < 4; ++t)
        if (keyTables[t].count(code)) return true;
    return false;
}

void wxVelmo_Main::LeftDragAction(int dx, int dy, bool shift) {
    const int view = renderer->viewMode;
    if (view == ViewNvmcam) {
        const float f = shift ? 0.2f : 1.0f;
        if (dx != 0) engine->dragAction(DragPanX, dx * 0.01f * f, 0, 0, 0, 0);
        if (dy != 0) engine->dragAction(DragPanY, dy * 0.01f * f, 0, 0, 0, 0);
    } else if (tree->editedModel != -1) {
        if (velModel* m = editedModel(*engine, *tree)) {
            if (dx != 0) rotateAboutCamera(*m, *renderer, dx * (shift ? 0.1f : 0.5f), editAxis(view));
            if (dy != 0) {
                float s = std::abs(dy) / (shift ? 400.0f : 40.0f) + 1.0f;
                if (dy < 0) s = 1.0f / s;
                scaleAboutCamera(*m, *renderer, s);
            }
        }
        engine->redraw = 1;
    } else {
        const float g = shift ? 1.0f : 5.0f;
        if (dx != 0) engine->dragAction(DragYaw, dx * 0.002f * g, 0, 0, 0, 0);
        if (dy != 0) engine->dragAction(DragPitch, dy * 0.002f * g, 0, 0, 0, 0);
    }
    setCameraStatus(*engine);
}

void wxVelmo_Main::RightDragAction(int x, int y, int pressX, int pressY, int dx, int dy,
                                   bool shift) {
    const int view = renderer->viewMode;
    if (view == ViewNvmcam) {
        const int code = wxGetKeyState(WXK_SHIFT) ? DragCursorRange : DragCursor;
        engine->screenDragAction(code, 0, pressX, pressY, x, y);
    } else if (tree->editedModel != -1) {
        float t[3] = {0, 0, 0};
        if (view == ViewPlan) { t[0] = -dx; t[2] = -dy; }
        else if (view == ViewProfile) { t[1] = -dy; t[2] = dx; }
        else if (view == ViewXsect) { t[0] = -dx; t[1] = -dy; }
        const float zoom = renderer->views[view >= 0 && view < 6 ? view : ViewCaver].zoom;
        const float k = shift ? 0.05f : (zoom != 0.0f ? 0.5f / zoom : 0.0f);
        if (velModel* m = editedModel(*engine, *tree)) translateModel(*m, t[0] * k, t[1] * k, t[2] * k);
        engine->redraw = 1;
    } else if (shift) {
        engine->screenDragAction(DragMarkPoints, (x - pressX) * 0.01f, pressX, pressY, x, y);
    } else {
        engine->screenDragAction(DragMeasure, 0, pressX, pressY, x, y);
    }
}
