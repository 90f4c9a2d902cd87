// Key and mouse-drag dispatch of the main frame: the canvas records input and calls
// these once per event (keys) or once per timer tick (drags).
#include "engine/DragDispatch.h"
#include "gui/GuiPch.h"
#include "gui/wxVelmo_Main.h"
#include "gui/wxVelmo_Tree.h"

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
    leftDrag(*engine, tree->editedModel, dx, dy, shift);
}

void wxVelmo_Main::RightDragAction(int x, int y, int pressX, int pressY, int dx, int dy,
                                   bool shift) {
    // The drag's own Shift state serves the photograph tools too: polling it again here
    // would read a later state when the drag's events are handled late.
    rightDrag(*engine, tree->editedModel, x, y, pressX, pressY, dx, dy, shift, shift);
}

void wxVelmo_Main::DragStarted() { startModelDrag(*engine, tree->editedModel, modelDrag); }

void wxVelmo_Main::DragFinished() { finishModelDrag(*engine, modelDrag); }
