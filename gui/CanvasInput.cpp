/*
 * Turns queued key and pointer events into work per timer tick. holdSteps pays out whole 40 ms
 * steps from a clock that it advances. A drag sums motion only from events that carry its button;
 * takeTick drains the sum at each tick and buttonUp drains it one last time, while a chord throws
 * the sum away.
 */
#include "gui/CanvasInput.h"

void CanvasInput::keyDown(int code, double nowMs) {
    // Auto-repeated presses of the key already held keep its step clock running.
    if (code == heldKey_) return;
    heldKey_ = code;
    // Set one step back so that the first holdSteps after the press gives a step at once.
    stepClock_ = nowMs - kStepMs;
}

void CanvasInput::keyUp() { heldKey_ = 0; }

int CanvasInput::holdSteps(double nowMs, bool keyStillDown) {
    if (heldKey_ == 0) return 0;
    if (!keyStillDown) {
        heldKey_ = 0;
        return 0;
    }
    // Example: 130 ms past the clock gives due 3.25, so 3 steps are returned and the clock moves
    // 120 ms, keeping 10 ms for the next tick.
    const double due = (nowMs - stepClock_) / kStepMs;
    if (!(due >= 1.0)) return 0;
    if (due >= kMaxSteps) {
        // Past the cap the clock jumps to now, so the surplus time is dropped rather than paid out
        // later.
        stepClock_ = nowMs;
        return kMaxSteps;
    }
    const int steps = static_cast<int>(due);
    stepClock_ += steps * kStepMs;
    return steps;
}

void CanvasInput::buttonDown(DragButton button, const PointerEvent& event) {
    drag_ = button;
    chord_ = (event.left && event.right) || event.middle;
    pressX_ = lastX_ = event.x;
    pressY_ = lastY_ = event.y;
    dx_ = dy_ = 0;
    shift_ = event.shift;
}

bool CanvasInput::carriesDragButton(const PointerEvent& event) const {
    return drag_ == DragButton::Left ? event.left : drag_ == DragButton::Right && event.right;
}

void CanvasInput::follow(const PointerEvent& event) {
    dx_ += event.x - lastX_;
    dy_ += event.y - lastY_;
    lastX_ = event.x;
    lastY_ = event.y;
    shift_ = event.shift;
}

void CanvasInput::motion(const PointerEvent& event) {
    // Motion queued from before the press carries no button: it is not part of the drag.
    if (!carriesDragButton(event)) return;
    chord_ = (event.left && event.right) || event.middle;
    follow(event);
}

DragStep CanvasInput::step() {
    DragStep s;
    s.button = drag_;
    s.x = lastX_;
    s.y = lastY_;
    s.pressX = pressX_;
    s.pressY = pressY_;
    s.dx = dx_;
    s.dy = dy_;
    s.shift = shift_;
    dx_ = dy_ = 0;
    return s;
}

DragStep CanvasInput::buttonUp(DragButton button, const PointerEvent& event) {
    if (button != drag_) {
        chord_ = false;
        return {};
    }
    DragStep rest;
    if (!chord_) {
        follow(event);
        rest = step();
    }
    drag_ = DragButton::None;
    chord_ = false;
    dx_ = dy_ = 0;
    return rest;
}

DragStep CanvasInput::takeTick() {
    if (drag_ == DragButton::None) return {};
    if (chord_) {
        dx_ = dy_ = 0;
        return {};
    }
    return step();
}
