// "Fit to models": the composed lines bring every loaded model into the perspective view
// and the orthogonal views, and replay the same fit from a script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/FitToModels.h"
#include "model/SceneOrigin.h"
#include "support/EngineFixture.h"

namespace {

void addModel(EngineFixture& f, std::initializer_list<velGenericPoint> points, float shiftX = 0) {
    auto m = std::make_unique<velModel>(&f.renderer);
    m->setFileName("fit.off", false);
    m->resizeBuffers(static_cast<uint32_t>(points.size()), 0);
    uint32_t i = 0;
    for (const velGenericPoint& p : points) {
        m->vertices[i] = VertexRecord{p.x, p.y, p.z, 0, 0, 0, 0, 0, 0, 0};
        m->vertexFlags[i++] = 0;
    }
    m->affineMatrix[12] = shiftX;
    m->finishLoad();
    f.engine.models.push_back(std::move(m));
}

// The camera's real position: a fit far from the origin may have chosen a scene origin.
double camX(const velRenderer& r) { return toReal(r.x, r.origin.x); }
double camY(const velRenderer& r) { return toReal(r.y, r.origin.y); }
double camZ(const velRenderer& r) { return toReal(r.z, r.origin.z); }

// The angle between the camera's look direction and the way to a world point, degrees.
double offAxis(const velRenderer& r, double x, double y, double z) {
    const double d[3] = {std::cos(r.yaw) * std::cos(r.pitch), std::sin(r.pitch),
                         std::sin(r.yaw) * std::cos(r.pitch)};
    const double v[3] = {x - camX(r), y - camY(r), z - camZ(r)};
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::acos((d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / n) * 180.0 / 3.14159265358979;
}

class FitToModels : public ::testing::Test {
protected:
    FitToModels() {
        f.renderer.width = 800;
        f.renderer.height = 600;
    }
    EngineFixture f;
};

TEST_F(FitToModels, FarModelsComeIntoEveryView) {
    // Two models far from the origin; the second is placed by its transform.
    addModel(f, {{5000, 200, -3000}, {5040, 210, -2990}});
    addModel(f, {{0, 0, 0}, {10, -5, 20}}, 5000.0f);
    f.run("camera set 0 0 0 30 -20");
    ASSERT_TRUE(fitToModels(f.engine));
    const velRenderer& r = f.renderer;
    // Direction kept, every corner of the scene inside the 60 degree view's half angle.
    EXPECT_NEAR(r.yaw * 180 / 3.14159265, 30.0, 1e-3);
    EXPECT_NEAR(r.pitch * 180 / 3.14159265, -20.0, 1e-3);
    for (double x : {5000.0, 5040.0})
        for (double y : {-5.0, 210.0})
            for (double z : {-3000.0, 20.0}) EXPECT_LT(offAxis(r, x, y, z), 30.0);
    // The plan view holds the scene's extent seen from the camera.
    const double reach = std::hypot(5040.0 - r.x, 20.0 - r.z);
    EXPECT_GT(r.views[ViewPlan].zoom * 0.75, reach * 0.5);
    EXPECT_GE(r.views[ViewPlan].clip, r.views[ViewPlan].zoom * 0.99);
    // The cross-section volume reaches from the camera past the models' far corner, and
    // lays no plane across the perspective view.
    EXPECT_EQ(r.views[ViewXsect].offset, 0.0f);
    EXPECT_GT(r.views[ViewXsect].clip, std::hypot(5040.0 - r.x, 20.0 - r.z));
    EXPECT_EQ(r.views[ViewCaver].fov, 60.0f);  // the perspective view is not zoomed
}

// A scene at UTM coordinates stores its models about its origin; the fit's "camera set"
// line gives the camera's real place, which the command takes back to the scene's.
TEST_F(FitToModels, AModelAboutASceneOriginComesIntoView) {
    f.renderer.origin = SceneOrigin{500000, 0, 5000000, true, false};
    addModel(f, {{100, 200, -300}, {140, 210, -290}});
    f.run("camera set 500000 0 5000000 30 -20");
    ASSERT_TRUE(fitToModels(f.engine));
    const velRenderer& r = f.renderer;
    for (double x : {100.0, 140.0})
        for (double z : {-300.0, -290.0}) EXPECT_LT(offAxis(r, 500000 + x, 205, 5000000 + z), 30.0);
    EXPECT_LT(std::hypot(500120.0 - camX(r), 4999705.0 - camZ(r)), 500.0);
}

TEST_F(FitToModels, ModelsBeyondTheFarPlaneAreSeenAroundTheirMiddle) {
    // A 100 km passage: from where it would fill the view, the far plane (10 km) hides
    // all of it, so the camera comes close enough to see its middle.
    addModel(f, {{0, -120, 0}, {100000, -120, 40}});
    f.run("camera set 0 0 0 0 0");
    ASSERT_TRUE(fitToModels(f.engine));
    const velRenderer& r = f.renderer;
    const double toMiddle = std::hypot(50000.0 - camX(r), -120.0 - camY(r), 20.0 - camZ(r));
    EXPECT_LE(toMiddle, 0.5 * kCaverFarPlane + 1.0);
    EXPECT_LT(offAxis(r, 50000, -120, 20), 0.01);
    // A model that fits within the far plane keeps its whole-model distance.
    f.run("model 0 transform matrix x 0.01 0 0 0 y 0 1 0 0 z 0 0 1 0");
    ASSERT_TRUE(fitToModels(f.engine));
    const double radius = 1.1 * std::hypot(500.0, 20.0);
    EXPECT_NEAR(std::hypot(500.0 - camX(r), -120.0 - camY(r), 20.0 - camZ(r)), radius / 0.5, 1.0);
}

TEST_F(FitToModels, LinesReplayTheSameFit) {
    addModel(f, {{1, 2, 3}, {40, 2, 3}, {1, 20, 30}});
    const std::string text = fitToModelsText(f.engine);
    EXPECT_EQ(text.rfind("camera set ", 0), 0u) << text;
    EXPECT_NE(text.find("view zoom plan set-to "), std::string::npos);
    EXPECT_NE(text.find("view offset xsect set-to "), std::string::npos);
    ASSERT_TRUE(fitToModels(f.engine));
    EngineFixture replay;
    replay.run(text);
    EXPECT_FLOAT_EQ(replay.renderer.x, f.renderer.x);
    EXPECT_FLOAT_EQ(replay.renderer.z, f.renderer.z);
    EXPECT_FLOAT_EQ(replay.renderer.views[ViewProfile].zoom, f.renderer.views[ViewProfile].zoom);
}

TEST_F(FitToModels, NothingToFitSaysSoAndMovesNothing) {
    f.run("camera set 1 2 3");
    EXPECT_FALSE(fitToModels(f.engine));
    EXPECT_STREQ(f.engine.statusText, "Fit to models: no model is loaded");
    EXPECT_EQ(f.renderer.x, 1.0f);
    // A single point still gives a finite view around it.
    addModel(f, {{7, 7, 7}});
    ASSERT_TRUE(fitToModels(f.engine));
    EXPECT_TRUE(std::isfinite(f.renderer.x));
    EXPECT_GT(f.renderer.views[ViewPlan].zoom, 0.5f);
}

TEST_F(FitToModels, AFirstFitSeesALongPassageBroadside) {
    // A 1 km passage heading 30 degrees from +x towards +z, 8 m wide, far from the origin
    // as a georeferenced survey is.
    const double along[2] = {std::cos(M_PI / 6), std::sin(M_PI / 6)};
    auto at = [&](double s, double t) {
        return velGenericPoint{float(2000 + s * along[0] - t * along[1]), -50,
                               float(-1000 + s * along[1] + t * along[0])};
    };
    addModel(f, {at(0, -4), at(0, 4), at(500, -4), at(500, 4), at(1000, -4), at(1000, 4)});
    struct Case {
        double yawBefore;
        FitHeading heading;
        double yawAfter;
    };
    const Case cases[] = {
        {0, FitHeading::Keep, 0},           // Home keeps the heading: end-on
        {0, FitHeading::Broadside, 300},    // the side nearer heading 0: 30 - 90
        {200, FitHeading::Broadside, 120},  // the other side
        {300, FitHeading::Broadside, 300},
    };
    for (const Case& c : cases) {
        f.run("camera set 0 0 0 " + std::to_string(c.yawBefore) + " -10");
        ASSERT_TRUE(fitToModels(f.engine, c.heading));
        const velRenderer& r = f.renderer;
        EXPECT_NEAR(r.yaw * 180 / M_PI, c.yawAfter, 1e-2) << c.yawBefore;
        EXPECT_NEAR(r.pitch * 180 / M_PI, -10.0, 1e-3);
        // Both ends within the view.
        const velGenericPoint ends[2] = {at(0, 0), at(1000, 0)};
        for (const velGenericPoint& e : ends) EXPECT_LT(offAxis(r, e.x, e.y, e.z), 30.0);
    }
    // Seen broadside, the two ends are equally far.
    const velRenderer& r = f.renderer;
    EXPECT_NEAR(offAxis(r, at(0, 0).x, -50, at(0, 0).z),
                offAxis(r, at(1000, 0).x, -50, at(1000, 0).z), 0.5);
}

TEST_F(FitToModels, AShapeWithoutAMainAxisKeepsTheHeading) {
    addModel(f, {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {100, 0, 100}, {50, 10, 50}});
    f.run("camera set 0 0 0 75 0");
    ASSERT_TRUE(fitToModels(f.engine, FitHeading::Broadside));
    EXPECT_NEAR(f.renderer.yaw * 180 / M_PI, 75.0, 1e-3);
}

TEST_F(FitToModels, AViewOfTheRecordsReadSoFar) {
    // The first two records lie near the origin, the last 1 km away.
    addModel(f, {{0, 0, 0}, {2, 1, 1}, {0, 0, -1000}});
    const velModel& m = *f.engine.models[0];
    struct Case {
        uint32_t count, stride;
        bool placed;
        bool farInView;  // whether the last record is looked at
    };
    for (const Case& c :
         {Case{2, 1, true, false}, Case{3, 2, true, true}, Case{0, 1, false, false}}) {
        f.run("camera set 5 5 5 30 -20");
        EXPECT_EQ(fitViewToRecords(f.renderer, m, 0, c.count, c.stride), c.placed) << c.count;
        if (!c.placed) {
            EXPECT_EQ(f.renderer.x, 5.0f);
            continue;
        }
        EXPECT_LT(offAxis(f.renderer, 0, 0, 0), 30.0) << c.count;
        EXPECT_EQ(offAxis(f.renderer, 0, 0, -1000) < 30.0, c.farInView) << c.count;
    }
}

}  // namespace
