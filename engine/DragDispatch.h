#pragma once
// What a mouse drag does on one canvas tick, by view and by whether a model is being
// edited: turn the camera, pan the photograph, rotate/scale/move the edited model, or
// measure and select. Free of the toolkit so that it can be checked headless.
class Engine;

// dx, dy: pointer motion summed since the last tick.
void leftDrag(Engine& engine, int editedModel, int dx, int dy, bool shift);

// x, y: last pointer position; pressX, pressY: where the button went down. shiftNow is
// the Shift state polled again for the photograph tools.
void rightDrag(Engine& engine, int editedModel, int x, int y, int pressX, int pressY, int dx,
               int dy, bool shift, bool shiftNow);

// An edit with the mouse becomes a command at each release of a button, so that the log
// and scripts hold it: the drags change the edited model's matrix directly while the
// button is down, and the release runs `model N transform matrix ...` with the model's
// final placement in real coordinates when it changed since the press.
struct ModelDragEdit {
    int model = -1;  // the edited model at the press, -1 for none
    float start[16] = {};
};

// At a press: remembers the edited model (-1 for none) and its placement.
void startModelDrag(const Engine& engine, int editedModel, ModelDragEdit& edit);
// At a release: runs the command when the placement changed, then remembers the new one
// (the other button of a chord may drag on).
void finishModelDrag(Engine& engine, ModelDragEdit& edit);
