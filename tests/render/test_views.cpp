// Frames drawn offscreen in each view, checked by the pixels of the captured PNG.
#include "RenderTestSupport.h"

#include <cmath>

#include "render/GlHeaders.h"
#include "render/ViewMath.h"

using rendertest::Image;
using rendertest::makeModel;
using rendertest::RenderTest;
using rendertest::vertex;

namespace {

constexpr float kDeg = 3.1415927f / 180.0f;

// Two triangles making a square across the +x axis at distance d, facing the camera.
std::unique_ptr<velModel> wallAt(velRenderer& r, float d, float half, uint8_t grey = 255) {
    return makeModel(
        r,
        {vertex(d, -half, -half, grey, grey, grey), vertex(d, -half, half, grey, grey, grey),
         vertex(d, half, half, grey, grey, grey), vertex(d, half, -half, grey, grey, grey)},
        {{0, 1, 2}, {0, 2, 3}});
}

// Where the single pixel of colour (r, g, b) is, or (-1, -1).
std::pair<int, int> findPixel(const Image& image, uint8_t r, uint8_t g, uint8_t b) {
    for (unsigned row = 0; row < image.height; ++row) {
        for (unsigned c = 0; c < image.width; ++c) {
            if (image.is(c, row, r, g, b)) return {static_cast<int>(c), static_cast<int>(row)};
        }
    }
    return {-1, -1};
}

class Views : public RenderTest {};

TEST_F(Views, PlanAtYawZeroHasXUpAndZRight) {
    renderer().viewMode = ViewPlan;
    renderer().views[ViewPlan].zoom = 320.0f;  // one world unit per pixel
    models.push_back(makeModel(renderer(), {vertex(100.5f, -1, 0.5f, 200, 10, 10),
                                            vertex(0.5f, -1, 150.5f, 10, 10, 200)}));
    const Image image = draw("plan");
    // x = 100 units above the centre row, z = 150 units right of the centre column.
    EXPECT_EQ(findPixel(image, 200, 10, 10), std::make_pair(320, 479 - 340));
    EXPECT_EQ(findPixel(image, 10, 10, 200), std::make_pair(470, 479 - 240));
}

TEST_F(Views, PlanTurnsWithTheCamera) {
    renderer().viewMode = ViewPlan;
    renderer().views[ViewPlan].zoom = 320.0f;
    renderer().yaw = 90.0f * kDeg;  // now looking along +z, which must point up
    models.push_back(makeModel(renderer(), {vertex(0.5f, -1, 100.5f, 200, 10, 10)}));
    const auto [c, row] = findPixel(draw("plan-yaw90"), 200, 10, 10);
    EXPECT_NEAR(c, 320, 1);
    EXPECT_NEAR(row, 479 - 340, 1);
}

TEST_F(Views, CaverAtYawZeroLooksAlongPlusXWithZToTheRight) {
    renderer().viewMode = ViewCaver;
    models.push_back(wallAt(renderer(), 10.0f, 1.0f, 200));
    models.push_back(
        makeModel(renderer(), {vertex(10, 0, 4, 10, 200, 10), vertex(-10, 0, 0, 10, 10, 200)}));
    const Image image = draw("caver");
    // The wall ahead covers the middle but not the corners.
    EXPECT_TRUE(image.is(310, 230, 200, 200, 200));
    EXPECT_TRUE(image.black(20, 20));
    const auto [c, row] = findPixel(image, 10, 200, 10);
    EXPECT_GT(c, 400);
    EXPECT_NEAR(row, 240, 1);
    // The point behind the camera is not drawn.
    EXPECT_EQ(findPixel(image, 10, 10, 200), std::make_pair(-1, -1));

    // Pitching up by 20 degrees moves the wall down the screen.
    renderer().pitch = 20.0f * kDeg;
    const Image tilted = draw("caver-pitch");
    EXPECT_TRUE(tilted.black(310, 230));
    EXPECT_GT(tilted.count(200, 200, 200, 0, 300, 640, 480), 100);
}

TEST_F(Views, CaverFieldOfViewWidensTheView) {
    renderer().viewMode = ViewCaver;
    models.push_back(wallAt(renderer(), 10.0f, 1.0f));
    const int narrow = draw("fov60").count(255, 255, 255);
    renderer().views[ViewCaver].fov = 90.0f;
    const int wide = draw("fov90").count(255, 255, 255);
    // The wall's screen size goes with 1 / tan(fov / 2), its area with the square.
    const double ratio = std::pow(std::tan(30.0 * kDeg) / std::tan(45.0 * kDeg), 2);
    EXPECT_NEAR(static_cast<double>(wide) / narrow, ratio, 0.03);
}

TEST_F(Views, FourviewQuadrantsOnAnOddDrawable) {
    renderer().resize(641, 481);
    renderer().viewMode = ViewFourview;
    const Image image = draw("fourview");
    ASSERT_EQ(image.width, 641u);
    ASSERT_EQ(image.height, 481u);
    // The camera's dot at the centre of plan (lower left), profile (lower right) and
    // xsect (upper left); rows counted from the top of the 481-row picture.
    EXPECT_TRUE(image.is(160, 480 - 120, 0, 255, 0));
    EXPECT_TRUE(image.is(480, 480 - 120, 0, 255, 0));
    EXPECT_TRUE(image.is(160, 480 - 360, 0, 255, 0));
    // Its red look line runs up in plan and right in profile.
    EXPECT_GT(image.count(255, 0, 0, 155, 480 - 136, 166, 480 - 123), 8);
    EXPECT_GT(image.count(255, 0, 0, 483, 480 - 125, 500, 480 - 115), 8);
    EXPECT_EQ(image.count(255, 0, 0, 140, 480 - 118, 180, 480 - 100), 0);
    // Only the xsect quadrant carries the scale bar (0.92 up its height).
    EXPECT_GT(image.count(255, 0, 0, 0, 0, 320, 20), 10);
    EXPECT_EQ(image.count(255, 0, 0, 0, 240, 150, 481), 0);
    EXPECT_EQ(image.count(255, 0, 0, 320, 0, 641, 20), 0);
    // The odd last column and the top row belong to no quadrant.
    for (unsigned row = 0; row < 481; ++row) ASSERT_TRUE(image.black(640, row)) << row;
    for (unsigned c = 0; c < 641; ++c) ASSERT_TRUE(image.black(c, 0)) << c;
}

TEST_F(Views, ScaleBarShowsAPowerOfTen) {
    renderer().viewMode = ViewPlan;
    const struct {
        float zoom;
        int pixels;  // bar length t in NDC times half the width
    } cases[] = {{3.0f, 107}, {0.5f, 64}, {100.0f, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        renderer().views[ViewPlan].zoom = c.zoom;
        const Image image = draw("scalebar");
        // The bar starts at 0.05 of the width, 0.04 of the height from the top; the
        // camera's red line is in the middle column and left out.
        EXPECT_NEAR(image.count(255, 0, 0, 0, 0, 300, 40), c.pixels, 1);
        EXPECT_TRUE(image.is(33, 19, 255, 0, 0));
    }
    // The perspective view has none.
    renderer().viewMode = ViewCaver;
    EXPECT_EQ(draw("scalebar-caver").count(255, 0, 0, 0, 0, 300, 40), 0);
}

TEST_F(Views, ScaleBarWithZeroZoomIsLeftOut) {
    renderer().viewMode = ViewPlan;
    renderer().views[ViewPlan].zoom = 0.0f;
    const Image image = draw("scalebar-zero");
    EXPECT_EQ(image.count(255, 0, 0, 0, 0, 300, 40), 0);
}

TEST_F(Views, FogZeroIsOffOtherwiseLinearToItsEnd) {
    renderer().viewMode = ViewCaver;
    models.push_back(wallAt(renderer(), 10.0f, 3.0f));
    const struct {
        float fog;
        int low, high;  // grey level of the wall at 10 units
    } cases[] = {{0.0f, 255, 255}, {20.0f, 120, 136}, {5.0f, 0, 0}, {40.0f, 185, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fog);
        renderer().views[ViewCaver].fog = c.fog;
        const Image image = draw("fog");
        const uint8_t* p = image.at(300, 220);
        EXPECT_GE(p[0], c.low);
        EXPECT_LE(p[0], c.high);
        EXPECT_EQ(p[0], p[1]);
    }
}

TEST_F(Views, CrossSectionPlaneIsASquareInCaverWhenOffsetElseATraceLine) {
    renderer().viewMode = ViewCaver;
    renderer().views[ViewXsect].offset = 5.0f;
    renderer().views[ViewXsect].zoom = 1.0f;           // square of side 4 at distance 5
    models.push_back(wallAt(renderer(), 3.0f, 0.5f));  // nearer than the plane
    Image image = draw("xplane-square");
    const uint8_t* p = image.at(200, 240);  // plane over black: 64 / 255 of white
    EXPECT_NEAR(p[0], 64, 1);
    EXPECT_TRUE(image.is(300, 230, 255, 255, 255));  // the plane is depth-tested
    EXPECT_TRUE(image.black(5, 5));                  // beyond its corners

    renderer().xplaneColor[0] = 0;
    renderer().xplaneColor[3] = 255;
    image = draw("xplane-colour");
    EXPECT_TRUE(image.is(200, 240, 0, 255, 255));

    // In plan the plane is a cyan trace across the look direction, 30 units ahead.
    renderer().viewMode = ViewPlan;
    renderer().views[ViewXsect].offset = 30.0f;
    renderer().views[ViewXsect].zoom = 60.0f;
    renderer().views[ViewPlan].zoom = 80.0f;  // 4 pixels a unit
    image = draw("xplane-trace");
    const unsigned row = 479 - (240 + 30 * 4);
    EXPECT_NEAR(image.count(0, 255, 255, 0, row - 1, 640, row + 2), 480, 3);
}

TEST_F(Views, MeasureLineInCrossSectionAtThePlaneDepth) {
    renderer().viewMode = ViewXsect;
    renderer().views[ViewXsect].offset = 2.0f;
    renderer().setMeasureLine(-50.0f, 10.0f, 50.0f, 10.0f);
    const Image image = draw("measure");
    const unsigned row = 479 - 272;  // y = 10 with 75 units to half the height
    EXPECT_NEAR(image.count(0, 255, 255, 0, row - 1, 640, row + 2), 320, 3);
    // Other views do not show it.
    renderer().viewMode = ViewPlan;
    EXPECT_EQ(draw("measure-plan").count(0, 255, 255, 0, row - 1, 640, row + 2), 0);
}

TEST_F(Views, SavesTheViewTransformOfEachDrawnView) {
    renderer().viewMode = ViewFourview;
    renderer().x = 4.0f;
    renderer().yaw = 30.0f * kDeg;
    renderer().pitch = 10.0f * kDeg;
    auto model = makeModel(renderer(), {vertex(0, 0, 0)});
    model->affineMatrix[12] = 7.0f;
    models.push_back(std::move(model));
    renderer().drawFrame(models);
    const SceneCamera camera{4.0f, 0, 0, 30.0f * kDeg, 10.0f * kDeg};
    for (int kind : {ViewPlan, ViewProfile, ViewXsect, ViewCaver}) {
        const Mat4 expected = viewMatrix(kind, camera);
        for (int i = 0; i < 16; ++i) {
            ASSERT_NEAR(renderer().views[kind].modelview[i], expected.m[i], 1e-5f) << kind;
        }
    }
    // The model keeps the modelview of the last view drawn (caver in this layout is not
    // last: xsect is).
    const Mat4 last = multiply(viewMatrix(ViewXsect, camera), translation(7, 0, 0));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(models[0]->modelviewMatrix[i], last.m[i], 1e-5f);
}

TEST_F(Views, LightZeroIsConfiguredButLightingStaysOff) {
    renderer().viewMode = ViewPlan;
    renderer().x = 2.0f;
    renderer().z = 5.0f;
    LightState& light = renderer().light;
    light.flags = 1 | 2;  // enabled and following the camera
    light.raise = 3.0f;
    light.lightOffset = 4.0f;
    light.constant = 0.5f;
    light.linear = 0.25f;
    light.quadratic = 0.125f;
    renderer().drawFrame(models);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    // GL keeps the position in eye space: compare with the plan transform of the point
    // beside the camera.
    float eye[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, eye);
    const SceneCamera camera{2.0f, 0.0f, 5.0f, 0.0f, 0.0f};
    float world[3], expected[3];
    followLightPosition(camera, 3.0f, 4.0f, world);
    transformPoint(viewMatrix(ViewPlan, camera), world, expected);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(eye[i], expected[i], 1e-4f) << i;
    EXPECT_FLOAT_EQ(eye[3], 1.0f);
    float value = 0.0f;
    glGetLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, &value);
    EXPECT_FLOAT_EQ(value, 0.5f);
    glGetLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &value);
    EXPECT_FLOAT_EQ(value, 0.25f);
    glGetLightfv(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, &value);
    EXPECT_FLOAT_EQ(value, 0.125f);
    float diffuse[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0] + diffuse[1] + diffuse[2] + diffuse[3], 4.0f);

    // Not following: the dropped position.
    light.flags = 1 | 4;
    light.lx = -7.0f;
    light.ly = 1.0f;
    light.lz = 9.0f;
    renderer().drawFrame(models);
    glGetLightfv(GL_LIGHT0, GL_POSITION, eye);
    const float dropped[3] = {-7.0f, 1.0f, 9.0f};
    transformPoint(viewMatrix(ViewPlan, camera), dropped, expected);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(eye[i], expected[i], 1e-4f) << i;
}

TEST_F(Views, CameraViewModeDrawsNothingYetAndLeavingItKeepsTheMode) {
    renderer().setViewMode(ViewNvmcam);
    models.push_back(wallAt(renderer(), 10.0f, 3.0f));
    EXPECT_EQ(draw("nvmcam").countNonBlack(), 0);
    renderer().setViewMode(ViewPlan);
    EXPECT_EQ(renderer().viewMode, ViewPlan);
    renderer().setViewMode(5);  // stored as given; no view draws for it
    EXPECT_EQ(renderer().viewMode, 5);
    EXPECT_EQ(draw("mode5").countNonBlack(), 0);
}

}  // namespace
