// "Fit to models": the composed lines bring every loaded model into the perspective view
// and the orthogonal views, and replay the same fit from a script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/FitToModels.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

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

// The angle between the camera's look direction and the way to a world point, degrees.
double offAxis(const velRenderer& r, double x, double y, double z) {
    const double d[3] = {std::cos(r.yaw) * std::cos(r.pitch), std::sin(r.pitch),
                         std::sin(r.yaw) * std::cos(r.pitch)};
    const double v[3] = {x - r.x, y - r.y, z - r.z};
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

TEST_F(FitToModels, ModelsBeyondTheFarPlaneAreSeenAroundTheirMiddle) {
    // A 100 km passage: from where it would fill the view, the far plane (10 km) hides
    // all of it, so the camera comes close enough to see its middle.
    addModel(f, {{0, -120, 0}, {100000, -120, 40}});
    f.run("camera set 0 0 0 0 0");
    ASSERT_TRUE(fitToModels(f.engine));
    const velRenderer& r = f.renderer;
    const double toMiddle = std::hypot(50000.0 - r.x, -120.0 - r.y, 20.0 - r.z);
    EXPECT_LE(toMiddle, 0.5 * kCaverFarPlane + 1.0);
    EXPECT_LT(offAxis(r, 50000, -120, 20), 0.01);
    // A model that fits within the far plane keeps its whole-model distance.
    f.run("model 0 transform matrix x 0.01 0 0 0 y 0 1 0 0 z 0 0 1 0");
    ASSERT_TRUE(fitToModels(f.engine));
    const double radius = 1.1 * std::hypot(500.0, 20.0);
    EXPECT_NEAR(std::hypot(500.0 - r.x, -120.0 - r.y, 20.0 - r.z), radius / 0.5, 1.0);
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

TEST_F(FitToModels, GeoreferencedScansComeIntoView) {
    // A scan at 500 km east, 5000 km north: the camera is placed in real coordinates.
    ScratchDir dir;
    const std::string path = dir.write("utm.off",
                                       "OFF\n3 0 0\n500010.5 120.0 5000020.25\n"
                                       "500030.5 125.0 5000010.25\n500020.5 130.0 5000040.25\n");
    ASSERT_TRUE(f.engine.addModelFromFile(path.c_str()));
    ASSERT_TRUE(f.renderer.origin.chosen);
    ASSERT_TRUE(fitToModels(f.engine));
    const SceneOrigin& o = f.renderer.origin;
    EXPECT_LT(offAxis(f.renderer, 500010.5 - o.x, 120.0 - o.y, 5000020.25 - o.z), 30.0);
    EXPECT_LT(offAxis(f.renderer, 500030.5 - o.x, 130.0 - o.y, 5000040.25 - o.z), 30.0);
    EXPECT_LT(std::hypot(f.renderer.x - (500020.5 - o.x), f.renderer.z - (5000025.25 - o.z)),
              200.0);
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
        EXPECT_NEAR(f.renderer.yaw * 180 / 3.14159265, 30.0, 1e-3);
    }
}

}  // namespace
