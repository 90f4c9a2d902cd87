// What one canvas tick of a mouse drag does, by view, Shift and edited model; run on the
// Engine wired as the main frame wires it, with a renderer that draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/DragDispatch.h"
#include "support/EngineFixture.h"

namespace {

class DragDispatchTest : public ::testing::Test {
protected:
    // Caver view is the default here because there a left drag with no edited model turns the
    // camera.
    DragDispatchTest() {
        f.renderer.width = 800;
        f.renderer.height = 600;
        f.renderer.viewMode = ViewCaver;
    }

    velModel& addModel() {
        auto m = std::make_unique<velModel>(&f.renderer);
        m->resizeBuffers(1, 0);
        // The index test k % 5 == 0 picks the diagonal, so each model starts with an identity
        // model-view.
        for (int k = 0; k < 16; ++k) m->modelviewMatrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
        f.engine.models.push_back(std::move(m));
        return *f.engine.models.back();
    }

    std::string status() const { return f.engine.statusText; }

    EngineFixture f;
};

TEST_F(DragDispatchTest, LeftDragTurnsTheCameraFasterWithoutShift) {
    // An edited-model index of -1 means no model, so the drag goes to the camera. 10 pixels give a
    // yaw of 0.1, that is 0.01 per pixel, and the status shows 0.1 rad as 5.7 degrees.
    leftDrag(f.engine, -1, 10, 0, false);
    EXPECT_FLOAT_EQ(f.renderer.yaw, 0.1f);
    EXPECT_EQ(status().rfind("Camera at 0.000000 0.000000 0.000000, looking towards 5.7", 0), 0u)
        << status();
    // With Shift the same 10 pixels add only 0.02, a fifth of the speed, bringing the yaw to 0.12.
    leftDrag(f.engine, -1, 10, 0, true);
    EXPECT_FLOAT_EQ(f.renderer.yaw, 0.12f);
    leftDrag(f.engine, -1, 0, 10, false);  // dragging down looks down
    EXPECT_FLOAT_EQ(f.renderer.pitch, -0.1f);
}

TEST_F(DragDispatchTest, TickWithoutMotionStillShowsTheCamera) {
    f.engine.statusText[0] = 0;
    leftDrag(f.engine, -1, 0, 0, false);
    EXPECT_EQ(status().rfind("Camera at ", 0), 0u);
    EXPECT_FLOAT_EQ(f.renderer.yaw, 0.0f);
}

TEST_F(DragDispatchTest, LeftDragPansThePhotograph) {
    f.renderer.viewMode = ViewNvmcam;
    f.renderer.views[ViewNvmcam].zoom = 1;
    // At zoom 1, pan x moves against dx at 0.01 per pixel and pan y follows dy at the same rate,
    // so dy -5 gives -0.05.
    leftDrag(f.engine, -1, 10, -5, false);
    EXPECT_FLOAT_EQ(f.renderer.views[ViewNvmcam].panX, -0.1f);
    EXPECT_FLOAT_EQ(f.renderer.views[ViewNvmcam].panY, -0.05f);
    leftDrag(f.engine, -1, 10, 0, true);
    EXPECT_FLOAT_EQ(f.renderer.views[ViewNvmcam].panX, -0.12f);
    EXPECT_FLOAT_EQ(f.renderer.yaw, 0.0f);
}

TEST_F(DragDispatchTest, LeftDragScalesTheEditedModelPerTick) {
    velModel& m = addModel();
    // The scale factor is 1 + |dy| / 40 without Shift, so 20 pixels give 1.5; dragging up
    // (negative dy) divides by it.
    leftDrag(f.engine, 0, 0, -20, false);
    EXPECT_NEAR(m.affineMatrix[0], 1 / 1.5f, 1e-6);
    EXPECT_FLOAT_EQ(f.renderer.yaw, 0.0f);  // the camera stays

    velModel& n = addModel();
    // Each tick applies its own factor: two ticks of 10 pixels give 1.25 twice over, not one
    // factor for 20 pixels.
    leftDrag(f.engine, 1, 0, -10, false);
    leftDrag(f.engine, 1, 0, -10, false);
    EXPECT_NEAR(n.affineMatrix[0], (1 / 1.25f) * (1 / 1.25f), 1e-6);

    leftDrag(f.engine, 1, 0, 40, true);  // Shift: |dy| / 400 + 1
    EXPECT_NEAR(n.affineMatrix[5], 1.1f * (1 / 1.25f) * (1 / 1.25f), 1e-6);
}

TEST_F(DragDispatchTest, LeftDragRotatesTheEditedModelAboutTheViewAxis) {
    velModel& m = addModel();
    f.renderer.viewMode = ViewPlan;
    // 180 pixels make 90 degrees, half a degree per pixel; in plan view the axis is vertical, so y
    // is kept and cos 90 leaves 0 on the x diagonal.
    leftDrag(f.engine, 0, 180, 0, false);        // 90 degrees about the vertical
    EXPECT_NEAR(m.affineMatrix[5], 1.0f, 1e-6);  // y stays y
    EXPECT_NEAR(m.affineMatrix[0], 0.0f, 1e-6);
}

TEST_F(DragDispatchTest, RightDragMovesTheEditedModelInTheViewPlane) {
    velModel& m = addModel();
    f.renderer.viewMode = ViewXsect;
    f.renderer.views[ViewXsect].zoom = 5;
    rightDrag(f.engine, 0, 0, 0, 0, 0, 10, 20, false, false);
    // At zoom 5, -10 * 0.5 / 5 = -1 and -20 * 0.5 / 5 = -2; depth stays 0.
    EXPECT_FLOAT_EQ(m.affineMatrix[12], -1.0f);  // -dx * 0.5 / zoom
    EXPECT_FLOAT_EQ(m.affineMatrix[13], -2.0f);
    EXPECT_FLOAT_EQ(m.affineMatrix[14], 0.0f);

    f.renderer.viewMode = ViewPlan;
    rightDrag(f.engine, 0, 0, 0, 0, 0, 10, 20, true, true);  // (-dx, 0, -dy) * 0.05
    // Plan view adds (-10, 0, -20) * 0.05 = (-0.5, 0, -1), bringing x from -1 to -1.5.
    EXPECT_FLOAT_EQ(m.affineMatrix[12], -1.5f);
    EXPECT_FLOAT_EQ(m.affineMatrix[14], -1.0f);

    f.renderer.viewMode = ViewCaver;  // no plane to move in: nothing moves, still redraws
    f.engine.redraw = 0;
    rightDrag(f.engine, 0, 0, 0, 0, 0, 10, 20, false, false);
    EXPECT_FLOAT_EQ(m.affineMatrix[12], -1.5f);
    EXPECT_EQ(f.engine.redraw, 1);
}

TEST_F(DragDispatchTest, RightDragMeasuresOrSelectsOnlyWhereViewsMap) {
    addModel();
    f.renderer.viewMode = ViewPlan;
    f.engine.statusText[0] = 0;
    // With no edited model a right drag measures or selects; plan view maps no pixels, so it
    // writes no status and no line.
    rightDrag(f.engine, -1, 500, 300, 300, 300, 0, 0, false, false);
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(f.renderer.measureValid);

    f.renderer.viewMode = ViewXsect;
    f.renderer.views[ViewXsect].zoom = 1;
    rightDrag(f.engine, -1, 500, 300, 300, 300, 0, 0, false, false);
    // The 200 pixels at zoom 1 are 0.5 m.
    EXPECT_EQ(status(), "Line: 0.50 m, dip: 0.0 dip direction: 180.0");
    // The centre (0, 0, 0) comes from pixel 400, so the second pixel pair is the drag start and
    // the 20 pixels to 420 give radius 2 * 1 * 0.05 = 0.1.
    rightDrag(f.engine, -1, 420, 300, 400, 300, 0, 0, true, true);
    EXPECT_EQ(status().rfind("Selection: (0.00, 0.00, 0.00) m, radius 0.10 m, points 1", 0), 0u)
        << status();
}

TEST_F(DragDispatchTest, EditedModelThatIsGoneMovesNothing) {
    velModel& m = addModel();
    f.renderer.viewMode = ViewXsect;
    // Index 7 names no loaded model, so neither drag scales, moves or turns the camera.
    leftDrag(f.engine, 7, 30, 30, false);
    rightDrag(f.engine, 7, 0, 0, 0, 0, 30, 30, false, false);
    EXPECT_FLOAT_EQ(m.affineMatrix[0], 1.0f);
    EXPECT_FLOAT_EQ(m.affineMatrix[12], 0.0f);
    EXPECT_FLOAT_EQ(f.renderer.yaw, 0.0f);
}

// The log's "Executing: " lines since the last restart, in order.
void restartLog() {
    resetLog();
    setLogLevel(1);
}

std::vector<std::string> executedLines() {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < heldLines(); ++i) {
        const std::string line = heldLine(i);
        // substr(11) drops the 11-character "Executing: " prefix.
        if (line.rfind("Executing: ", 0) == 0) lines.push_back(line.substr(11));
    }
    return lines;
}

TEST_F(DragDispatchTest, EachReleaseOfAnEditDragRunsOneMatrixCommand) {
    addModel();
    velModel& m = addModel();
    f.renderer.x = 3.25f;  // turns and scales are about the camera
    f.renderer.viewMode = ViewXsect;
    f.renderer.views[ViewXsect].zoom = 7;
    // Holds what startModelDrag records, so that finishModelDrag can tell whether anything
    // changed.
    ModelDragEdit edit;
    restartLog();
    startModelDrag(f.engine, 1, edit);
    // Many drag ticks must still end in exactly one logged line, written at finish and not on each
    // tick.
    for (int i = 0; i < 5; ++i) leftDrag(f.engine, 1, 7, -3, false);
    rightDrag(f.engine, 1, 0, 0, 0, 0, 13, 5, false, false);
    float dragged[16];
    std::copy(m.affineMatrix, m.affineMatrix + 16, dragged);
    finishModelDrag(f.engine, edit);
    const std::vector<std::string> lines = executedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("model 1 transform matrix x ", 0), 0u) << lines[0];
    // Logging the command must not itself change the dragged matrix.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m.affineMatrix[k], dragged[k]) << k;

    // The line alone gives the very matrix.
    f.run("model 1 transform matrix x 1 0 0 0 y 0 1 0 0 z 0 0 1 0");
    f.run(lines[0]);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m.affineMatrix[k], dragged[k]) << k;

    // A click without motion, or a drag of no edited model, runs nothing.
    restartLog();
    startModelDrag(f.engine, 1, edit);
    finishModelDrag(f.engine, edit);
    // Index -1 drags the camera, not a model, so finishing it logs nothing.
    startModelDrag(f.engine, -1, edit);
    leftDrag(f.engine, -1, 7, 3, false);
    finishModelDrag(f.engine, edit);
    EXPECT_TRUE(executedLines().empty());
}

}  // namespace
