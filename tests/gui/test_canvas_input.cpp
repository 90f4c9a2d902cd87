// The canvas's input rules at slow frame times: events are handled late, in bursts, after
// the device state has moved on. Each case replays the order in which the toolkit hands
// over a burst queued behind a long frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/DragDispatch.h"
#include "gui/CanvasInput.h"
#include "support/EngineFixture.h"

namespace {

constexpr int kUp = 315;

PointerEvent at(int x, int y, bool left = false, bool right = false, bool shift = false) {
    PointerEvent e;
    e.shift = shift;
    e.x = x;
    e.y = y;
    e.left = left;
    e.right = right;
    return e;
}

TEST(CanvasInputTest, HeldKeyStepsByTimeHeldAndStopsWhenFoundUp) {
    CanvasInput in;
    in.keyDown(kUp, 1000);
    EXPECT_EQ(in.holdSteps(1005, true), 1);  // the first tick always steps
    EXPECT_EQ(in.holdSteps(1045, true), 1);
    EXPECT_EQ(in.holdSteps(1165, true), 3);  // a 120 ms frame: three steps' worth
    EXPECT_EQ(in.holdSteps(1170, true), 0);
    EXPECT_EQ(in.holdSteps(9000, true), CanvasInput::kMaxSteps);  // a stall is capped
    // The key came up during a frame; repeats queued before the release arrive late.
    EXPECT_EQ(in.holdSteps(9300, false), 0);
    EXPECT_EQ(in.heldKey(), 0);
    EXPECT_EQ(in.holdSteps(9340, true), 0);
}

TEST(CanvasInputTest, QueuedRepeatsNeitherRestartNorProlongTheHold) {
    CanvasInput in;
    in.keyDown(kUp, 0);
    int steps = 0;
    // Two seconds held at 40 ms ticks, with auto-repeat presses in between.
    for (int t = 0; t <= 2000; t += 40) {
        in.keyDown(kUp, t + 1);
        steps += in.holdSteps(t + 2, true);
    }
    EXPECT_EQ(steps, 51);
    // After the release 40 queued repeats and their ticks run; the key is up.
    for (int i = 0; i < 40; ++i) {
        in.keyDown(kUp, 2100 + i);
        steps += in.holdSteps(2100 + i, false);
    }
    in.keyUp();
    EXPECT_EQ(steps, 51);
}

TEST(CanvasInputTest, MotionFromBeforeThePressNeverTurnsTheCamera) {
    CanvasInput in;
    in.buttonDown(DragButton::Left, at(500, 400, true));
    // Motion that happened on the way to the click, handled after it: no button in it.
    in.motion(at(10, 20));
    in.motion(at(900, 700));
    DragStep tick = in.takeTick();
    EXPECT_EQ(tick.button, DragButton::Left);
    EXPECT_EQ(tick.dx, 0);
    EXPECT_EQ(tick.dy, 0);
    const DragStep rest = in.buttonUp(DragButton::Left, at(500, 400));
    EXPECT_EQ(rest.dx, 0);
    EXPECT_EQ(rest.dy, 0);
    EXPECT_FALSE(in.dragging());
    EXPECT_EQ(in.takeTick().button, DragButton::None);
}

TEST(CanvasInputTest, ReleaseHandsOverTheRestOfTheDrag) {
    CanvasInput in;
    in.buttonDown(DragButton::Right, at(100, 50, false, true));
    in.motion(at(120, 50, false, true));
    DragStep tick = in.takeTick();
    EXPECT_EQ(tick.dx, 20);
    // The rest of the drag and the release arrive together after a long frame.
    in.motion(at(160, 52, false, true));
    const DragStep rest = in.buttonUp(DragButton::Right, at(200, 55));
    EXPECT_EQ(rest.button, DragButton::Right);
    EXPECT_EQ(rest.x, 200);
    EXPECT_EQ(rest.y, 55);
    EXPECT_EQ(rest.pressX, 100);
    EXPECT_EQ(rest.pressY, 50);
    EXPECT_EQ(rest.dx, 80);
    EXPECT_EQ(rest.dy, 5);
    // Motion after the release is no longer part of it.
    in.motion(at(300, 55));
    EXPECT_EQ(in.takeTick().button, DragButton::None);
}

TEST(CanvasInputTest, ChordsDiscardMotionAndTheRemainingButtonDragsOn) {
    CanvasInput in;
    in.buttonDown(DragButton::Left, at(0, 0, true));
    in.buttonDown(DragButton::Right, at(0, 0, true, true));
    in.motion(at(30, 0, true, true));
    EXPECT_EQ(in.takeTick().button, DragButton::None);
    EXPECT_EQ(in.buttonUp(DragButton::Left, at(30, 0, false, true)).button, DragButton::None);
    in.motion(at(40, 0, false, true));
    const DragStep tick = in.takeTick();
    EXPECT_EQ(tick.button, DragButton::Right);
    EXPECT_EQ(tick.dx, 10);
}

// The measured line and the selection sphere, replayed through the Engine as the
// frame applies the steps: one tick saw only the start of the drag, the rest arrived
// with the release.
class LateDragTest : public ::testing::Test {
protected:
    LateDragTest() {
        f.renderer.width = 800;
        f.renderer.height = 600;
        f.renderer.viewMode = ViewXsect;
        f.renderer.views[ViewXsect].zoom = 10;
    }

    // Shift is held through the whole drag and let go right after the release, before
    // the late events are handled: the events' own Shift state decides.
    void drag(bool shift) {
        CanvasInput in;
        in.buttonDown(DragButton::Right, at(300, 300, false, true, shift));
        apply(in.takeTick());
        in.motion(at(310, 300, false, true, shift));
        apply(in.takeTick());
        in.motion(at(380, 300, false, true, shift));
        apply(in.buttonUp(DragButton::Right, at(400, 300, false, false, shift)));
    }

    void apply(const DragStep& s) {
        if (s.button != DragButton::Right) return;
        rightDrag(f.engine, -1, s.x, s.y, s.pressX, s.pressY, s.dx, s.dy, s.shift, s.shift);
    }

    std::string status() const { return f.engine.statusText; }

    EngineFixture f;
};

TEST_F(LateDragTest, MeasuredLineIsAsLongAsTheDragDrawn) {
    drag(false);
    // 100 pixels of an 800 pixel wide view spanning 2 units of zoom 10: 2.5 m.
    EXPECT_EQ(status().rfind("Line: 2.50 m, dip: 0.0", 0), 0u) << status();
}

TEST_F(LateDragTest, SelectionSphereIsAsLargeAsTheDragDrawn) {
    auto m = std::make_unique<velModel>(&f.renderer);
    m->resizeBuffers(3, 0);
    // The sphere is centred where the drag began, 2.5 m left of the view's centre.
    m->vertices[1].x = 2.0f;  // 4.5 m from it
    m->vertices[2].x = 3.0f;  // 5.5 m
    m->flags |= Loaded | ShowPoints;
    for (int k = 0; k < 16; ++k) m->modelviewMatrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    f.engine.models.push_back(std::move(m));
    f.renderer.views[ViewXsect].offset = 0;
    drag(true);
    EXPECT_EQ(status(), "Selection: (-2.50, 0.00, 0.00) m, radius 5.00 m, points 2") << status();
}

}  // namespace
