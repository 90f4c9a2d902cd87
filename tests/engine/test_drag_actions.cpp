// Mouse-drag actions on an 800x600 canvas: pixel mapping, the measuring line, the
// sphere selection and the camera/image drags, against a renderer that draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

class DragTest : public ::testing::Test {
protected:
    // The renderer is declared before the engine, so it is built first and its address is already
    // valid when the engine receives it.
    DragTest() : engine(&renderer) {
        renderer.width = 800;
        renderer.height = 600;
        renderer.viewMode = ViewXsect;
        // An empty status lets the tests expect "" from any drag that writes nothing.
        engine.statusText[0] = 0;
        engine.statusChanged = false;
    }

    std::string status() const { return engine.statusText; }

    // Model 0 with the given vertices, all unselected, drawn with an identity model-view.
    velModel& addModel(std::initializer_list<velGenericPoint> points) {
        auto m = std::make_unique<velModel>(&renderer);
        m->resizeBuffers(static_cast<uint32_t>(points.size()), 0);
        uint32_t i = 0;
        for (const auto& p : points) {
            m->vertices[i].x = p.x;
            m->vertices[i].y = p.y;
            m->vertices[i].z = p.z;
            m->vertexFlags[i] = 0;
            ++i;
        }
        // The indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so this writes the
        // identity.
        for (int k = 0; k < 16; ++k) m->modelviewMatrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
        engine.models.push_back(std::move(m));
        // The reference stays valid when later models are pushed, because the vector moves only
        // the unique_ptrs and never the models they point to.
        return *engine.models.back();
    }

    NullRenderer renderer;
    Engine engine;
};

struct MapCase {
    int view, px, py;
    bool maps;
    float vx, vy;
};

TEST_F(DragTest, ScreenToViewMapsOnlyCrossSectionImageAndTopLeftQuarter) {
    // In the cross-section view, pixel x maps as (px - 400) / 400 and pixel y as (300 - py) / 400,
    // so both axes use half the width and y points up; py 0 gives 0.75. Four-view maps only its
    // top-left 400x300 quarter about pixel (200, 150), where 400 is already the edge at 1.0, so
    // 500 and a y of 400 fall outside.
    const MapCase cases[] = {
        {ViewXsect, 400, 300, true, 0.0f, 0.0f},    {ViewXsect, 800, 300, true, 1.0f, 0.0f},
        {ViewXsect, 400, 0, true, 0.0f, 0.75f},     {ViewXsect, 0, 600, true, -1.0f, -0.75f},
        {ViewNvmcam, 600, 300, true, 0.5f, 0.0f},   {ViewFourview, 200, 150, true, 0.0f, 0.0f},
        {ViewFourview, 400, 150, true, 1.0f, 0.0f}, {ViewFourview, 500, 150, false, 0, 0},
        {ViewFourview, 200, 400, false, 0, 0},      {ViewPlan, 400, 300, false, 0, 0},
        {ViewProfile, 400, 300, false, 0, 0},       {ViewCaver, 400, 300, false, 0, 0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " pixel " << c.px << "," << c.py);
        renderer.viewMode = c.view;
        // The outputs start at a value no case expects, so a true result that left them unwritten
        // fails the float checks.
        float vx = -9, vy = -9;
        ASSERT_EQ(engine.screenToView(c.px, c.py, vx, vy), c.maps);
        if (c.maps) {
            EXPECT_FLOAT_EQ(vx, c.vx);
            EXPECT_FLOAT_EQ(vy, c.vy);
        }
    }
}

TEST_F(DragTest, ZeroSizedCanvasMapsNothing) {
    renderer.width = 0;
    renderer.height = 0;
    float vx, vy;
    EXPECT_FALSE(engine.screenToView(0, 0, vx, vy));
    // Four-view halves the width with integer division, so 1 becomes 0.
    renderer.width = 1;  // fourview halves it to nothing
    renderer.viewMode = ViewFourview;
    EXPECT_FALSE(engine.screenToView(0, 0, vx, vy));
}

TEST_F(DragTest, DragsInUnmappableViewsChangeNothing) {
    addModel({{0, 0, 0}});
    for (int view : {ViewPlan, ViewProfile, ViewCaver}) {
        renderer.viewMode = view;
        // Reset on each pass, so any drag that reached the redraw would leave 1 behind.
        engine.redraw = 0;
        // Code 9 is the measuring line and code 8 the sphere selection, as the tests below show.
        engine.screenDragAction(9, 0, 300, 300, 500, 300);
        engine.screenDragAction(8, 2.0f, 400, 300, 420, 300);
        EXPECT_EQ(engine.redraw, 0);
        EXPECT_FALSE(renderer.measureValid);
        EXPECT_EQ(renderer.selectionChanges, 0);
        EXPECT_EQ(status(), "");
    }
}

TEST_F(DragTest, HorizontalLineInLevelCrossSectionHasNoDip) {
    renderer.views[ViewXsect].zoom = 100;
    engine.redraw = 0;
    engine.screenDragAction(9, 0, 300, 300, 500, 300);
    // 200 pixels of an 800-pixel view that spans 2 * zoom = 200 m.
    EXPECT_EQ(status(), "Line: 50.00 m, dip: 0.0 dip direction: 180.0");
    EXPECT_TRUE(engine.statusChanged);
    EXPECT_EQ(engine.redraw, 1);
    ASSERT_TRUE(renderer.measureValid);
    // The drag runs from pixel 300 to 500, which is view x -0.25 to 0.25; times zoom 100 that is
    // -25 m to 25 m.
    EXPECT_FLOAT_EQ(renderer.measure[0], -25.0f);
    EXPECT_FLOAT_EQ(renderer.measure[2], 25.0f);
    EXPECT_FLOAT_EQ(renderer.measure[1], 0.0f);
}

TEST_F(DragTest, DipIsPositiveWhicheverWayTheLineIsDrawn) {
    // At zoom 1 the 800-pixel view spans 2 m, so 200 pixels are 0.5 m and the 45-degree diagonal
    // is 0.5 * sqrt 2, which prints as 0.71.
    renderer.views[ViewXsect].zoom = 1;
    struct {
        int x1, y1, x2, y2;
        const char* text;
    } cases[] = {
        {400, 300, 400, 100, "Line: 0.50 m, dip: 90.0"},  // straight up
        {400, 100, 400, 300, "Line: 0.50 m, dip: 90.0"},  // straight down
        {300, 300, 500, 100, "Line: 0.71 m, dip: 45.0"},  // up to the right
        {500, 100, 300, 300, "Line: 0.71 m, dip: 45.0"},  // the same line drawn backwards
    };
    for (const auto& c : cases) {
        engine.screenDragAction(9, 0, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(status().rfind(c.text, 0), 0u) << status();
    }
}

TEST_F(DragTest, DipDirectionFollowsTheCrossSectionOrientation) {
    renderer.views[ViewXsect].zoom = 1;
    // A view whose screen x axis is world +z (model-view rotates world z onto eye x).
    float* mv = renderer.views[ViewXsect].modelview;
    const float rot[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(mv, rot, sizeof rot);
    engine.screenDragAction(9, 0, 300, 300, 500, 300);
    // Direction (0, 0, 1): atan2(0, 1) is 0, so the bearing is 0 - 90 + 360.
    EXPECT_EQ(status(), "Line: 0.50 m, dip: 0.0 dip direction: 270.0");
}

TEST_F(DragTest, ClickWithoutMotionReportsAZeroLineNotGarbage) {
    engine.screenDragAction(9, 0, 400, 300, 400, 300);
    EXPECT_EQ(status().rfind("Line: 0.00 m, dip: 0.0 dip direction: ", 0), 0u) << status();
    // The dip direction of a zero-length line is left open, but the text must not contain "nan".
    EXPECT_EQ(status().find("nan"), std::string::npos);
}

TEST_F(DragTest, MarkPointsSelectsInsideTheSphereAndReplacesTheSelection) {
    renderer.views[ViewXsect].zoom = 1;
    // With a radius of 0.1 the vertices at distances 0, 0.05 and 0.099 fall inside and those at
    // 0.2 and 0.11 fall outside; vertex 3 starts selected to show the old selection is dropped.
    velModel& m = addModel({{0, 0, 0}, {0.05f, 0, 0}, {0, 0.099f, 0}, {0.2f, 0, 0}, {0, 0, 0.11f}});
    m.vertexFlags[3] = kVertexSelected;
    // 20 pixels right of the centre: x2 - x1 = 0.05, radius 2 * 1 * 0.05.
    engine.screenDragAction(8, 0.2f, 400, 300, 420, 300);
    EXPECT_EQ(m.vertexFlags[0] & kVertexSelected, kVertexSelected);
    EXPECT_EQ(m.vertexFlags[1] & kVertexSelected, kVertexSelected);
    EXPECT_EQ(m.vertexFlags[2] & kVertexSelected, kVertexSelected);
    EXPECT_EQ(m.vertexFlags[3] & kVertexSelected, 0);
    EXPECT_EQ(m.vertexFlags[4] & kVertexSelected, 0);
    EXPECT_EQ(status(), "Selection: (0.00, 0.00, 0.00) m, radius 0.10 m, points 3");
    EXPECT_TRUE(m.markerPoint.valid);
    EXPECT_EQ(renderer.selectionChanges, 2);
}

TEST_F(DragTest, MarkPointsWithoutHorizontalMotionKeepsOnlyTheCentre) {
    renderer.views[ViewXsect].zoom = 2;
    renderer.views[ViewXsect].offset = 3;
    velModel& m = addModel({{0.5f, 0.25f, -3}, {0.5f, 0.25f, -3.01f}, {0, 0, 0}});
    m.vertexFlags[2] = kVertexSelected | kVertexDeleted;
    // Start 100 pixels right and 50 up of the centre: view (0.25, 0.125), eye (0.5, 0.25, -3);
    // the drag goes straight down, which the radius ignores.
    engine.screenDragAction(8, 0, 500, 250, 500, 400);
    // The flags are compared whole, not masked, so selecting sets only kVertexSelected; the vertex
    // 0.01 behind the centre stays out because the radius is 0.
    EXPECT_EQ(m.vertexFlags[0], kVertexSelected);
    EXPECT_EQ(m.vertexFlags[1], 0);
    EXPECT_EQ(m.vertexFlags[2], kVertexDeleted);  // the old selection is cleared, nothing else
    EXPECT_EQ(status(), "Selection: (0.50, 0.25, -3.00) m, radius 0.00 m, points 1");
    EXPECT_FLOAT_EQ(m.markerPoint.z, -3.0f);
}

TEST_F(DragTest, MarkPointsUsesTheModelPlacement) {
    renderer.views[ViewXsect].zoom = 1;
    velModel& m = addModel({{10, 0, 0}, {0, 0, 0}});
    // The model is drawn shifted 10 units left and scaled by 2.
    float* mv = m.modelviewMatrix;
    // Vertex (10, 0, 0) becomes 2 * 10 - 20 = 0 in eye space, the view centre, while the origin
    // lands at -20, outside the sphere.
    mv[0] = mv[5] = mv[10] = 2;
    mv[12] = -20;
    // 40 pixels is view x 0.1, an eye radius of 2 * 1 * 0.1 = 0.2, and 0.1 once the scale of 2 is
    // undone; the status shows the centre and radius in model units.
    engine.screenDragAction(8, 0, 400, 300, 440, 300);  // radius 2 * 0.1 / 2 in model units
    EXPECT_EQ(m.vertexFlags[0], kVertexSelected);
    EXPECT_EQ(m.vertexFlags[1], 0);
    EXPECT_EQ(status(), "Selection: (10.00, 0.00, 0.00) m, radius 0.10 m, points 1");
}

TEST_F(DragTest, MarkPointsWithoutModelsOnlyRedraws) {
    engine.redraw = 0;
    engine.screenDragAction(8, 0, 400, 300, 420, 300);
    // With no model there is nothing to select, but the redraw still happens and no status is
    // written.
    EXPECT_EQ(engine.redraw, 1);
    EXPECT_EQ(status(), "");
}

TEST_F(DragTest, MarkPointsOnADegenerateModelViewSelectsNothing) {
    velModel& m = addModel({{0, 0, 0}});
    // An all-zero model-view has no inverse, so no eye point can be taken back to model space; the
    // old selection must stay and no status may be written.
    for (float& v : m.modelviewMatrix) v = 0;
    m.vertexFlags[0] = kVertexSelected;
    engine.screenDragAction(8, 0, 400, 300, 420, 300);
    EXPECT_EQ(m.vertexFlags[0], kVertexSelected);
    EXPECT_EQ(status(), "");
}

TEST_F(DragTest, CameraAndImageDrags) {
    engine.redraw = 0;
    // Code 2 adds its value to yaw, code 1 subtracts its value from pitch and code 5 sets y.
    engine.dragAction(2, 0.1f, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(renderer.yaw, 0.1f);
    EXPECT_EQ(engine.redraw, 1);
    engine.dragAction(1, 0.2f, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(renderer.pitch, -0.2f);
    engine.dragAction(5, 1.5f, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(renderer.y, 1.5f);

    renderer.views[ViewNvmcam].zoom = 1;
    engine.dragAction(10, 0.01f, 0, 0, 0, 0);
    // Code 10 at zoom 1 moves pan x against the value.
    EXPECT_FLOAT_EQ(renderer.views[ViewNvmcam].panX, -0.01f);
    renderer.views[ViewNvmcam].zoom = 2;
    engine.dragAction(11, 0.01f, 0, 0, 0, 0);
    // Code 11 at zoom 2 moves pan y by twice the value, 0.01 * 2.
    EXPECT_FLOAT_EQ(renderer.views[ViewNvmcam].panY, 0.02f);

    // Zero values, unknown codes and image tools without a shown photograph: no redraw.
    engine.redraw = 0;
    for (int code : {0, 1, 6, 7, 12, 13, 14, -3})
        engine.dragAction(code, 0, 0.1f, 0.1f, 0.2f, 0.2f);
    EXPECT_EQ(engine.redraw, 0);
    // The raster range keeps its value, so none of these image-tool codes reached the
    // reprojection.
    EXPECT_FLOAT_EQ(engine.reprojection.rasterRange, 1.0f);
}

}  // namespace
