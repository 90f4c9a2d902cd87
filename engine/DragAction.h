#pragma once
// The numbered mouse-drag actions. Codes 1 to 11 are also the drag action values of the
// command grammar (a `bind drag` stores the number), 12 and 13 only the canvas uses;
// Engine::dragAction takes them as plain ints and ignores any other code.
enum DragAction : int {
    DragPitch = 1,
    DragYaw = 2,
    DragDepth = 3,
    DragOffset = 4,
    DragHeight = 5,
    DragMarkerX = 6,  // does nothing
    DragMarkerY = 7,  // does nothing
    DragMarkPoints = 8,
    DragMeasure = 9,
    DragPanX = 10,
    DragPanY = 11,
    DragCursor = 12,
    DragCursorRange = 13,
};
