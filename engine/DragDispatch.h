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
