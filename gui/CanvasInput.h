#pragma once
// The canvas's record of keyboard and mouse input between two timer ticks, free of the
// toolkit so that its rules can be checked headless.
//
// Frames on large scans take far longer than the 40 ms tick, and the window system
// queues key repeats and pointer motion behind them. So every rule here works from the
// events' own contents (their position and the buttons they carry), never from the live
// device state at the moment a late event is handled:
// - a held key steps once per 40 ms of time that passed while it was held, and no more
//   once the live keyboard says it is up (queued repeats cannot extend the walk);
// - a drag belongs to the button that started it; motion counts only from events that
//   carry that button, so motion made before the press never turns the camera;
// - the release event hands over the rest of the drag, up to where the button came up,
//   so a measured line or a selection sphere is as long as the drag drawn.
// Limit: a release that the toolkit never delivers (a grab broken by another window)
// leaves the drag running until the next press or release of any button.

enum class DragButton { None, Left, Right };

// One pointer event: its position in canvas pixels, the buttons it reports down and
// whether Shift was down when it happened.
struct PointerEvent {
    int x = 0, y = 0;
    bool left = false, right = false, middle = false;
    bool shift = false;
};

// What the main frame applies for a drag: the button, the last position, the press
// position and the motion summed since the previous step.
struct DragStep {
    DragButton button = DragButton::None;
    int x = 0, y = 0;
    int pressX = 0, pressY = 0;
    int dx = 0, dy = 0;
    bool shift = false;  // as the newest event of the drag reported it
};

class CanvasInput {
public:
    static constexpr double kStepMs = 40.0;
    // At most this many held-key steps at one tick: a frame that stalled for seconds
    // does not turn into one giant jump.
    static constexpr int kMaxSteps = 8;

    // Keys: the last key pressed is the held one; any release ends the hold.
    void keyDown(int code, double nowMs);
    void keyUp();
    int heldKey() const { return heldKey_; }
    // Steps of the held key due at a tick at nowMs; keyStillDown is the live keyboard's
    // answer for heldKey(). A key found up ends the hold.
    int holdSteps(double nowMs, bool keyStillDown);

    // Pointer. `button` went down; `event` is the press event itself.
    void buttonDown(DragButton button, const PointerEvent& event);
    void motion(const PointerEvent& event);
    // The release of `button`: returns the rest of the drag, up to the release position,
    // when it was the dragging button (button None otherwise) and ends the drag.
    DragStep buttonUp(DragButton button, const PointerEvent& event);
    // The drag step of a timer tick (button None when no drag runs); the summed motion
    // starts again from zero.
    DragStep takeTick();

    bool dragging() const { return drag_ != DragButton::None; }

private:
    bool carriesDragButton(const PointerEvent& event) const;
    void follow(const PointerEvent& event);
    DragStep step();

    int heldKey_ = 0;
    double stepClock_ = 0.0;  // time up to which held-key steps were given
    DragButton drag_ = DragButton::None;
    bool chord_ = false;  // both buttons, or the middle one: motion is discarded
    int pressX_ = 0, pressY_ = 0;
    int lastX_ = 0, lastY_ = 0;
    int dx_ = 0, dy_ = 0;
    bool shift_ = false;
};
