// Recolouring the photographed demo cave from its own photographs, measured against the
// ground truth it was generated from (scripts/make-demo with velmo-demo-photos): how
// much of what the photographs show gets coloured, how close the colours are, and that
// the depth map keeps colour off rock that a photograph does not see (while the same
// run without it does colour such rock).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoAccuracy.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"
#include "nvm/Reproject.h"
#include "support/ScratchDir.h"

namespace {

constexpr unsigned kRingSize = 96, kStations = 10;
constexpr double kFocal = 720;
constexpr unsigned kWidth = 1024, kHeight = 768;

struct Demo {
    ScratchDir dir;
    DemoMesh truth;
    std::vector<PinholePose> poses;
    bool made = false;

    Demo() {
        const std::string command = std::string(VELMO_SOURCE_DIR) + "/scripts/make-demo '" +
                                    dir.path.string() + "' 0.2 '" + VELMO_BINARY_DIR +
                                    "/app/velmo-demo-photos' >/dev/null";
        std::string error;
        made = std::system(command.c_str()) == 0 && readDemoOff(dir.file("cave.off"), truth, error);
        poses = placeDemoCameras(truth, kRingSize, kStations, kFocal, kWidth, kHeight);
    }
    // The mesh loaded in plain grey with the reconstruction attached, as the demo's
    // start-up script does.
    bool loadGrey(velModel& model) const {
        const Rgba grey{150, 150, 150, 255};
        if (!model.loadFile(dir.file("cave.off").c_str(), false, &grey)) return false;
        model.nvm = std::make_unique<NvmData>(&model, nullptr);
        return loadNvm(*model.nvm, dir.file("cave.nvm").c_str(), 0);
    }
};

void report(const char* name, const DemoAccuracy& a) {
    std::printf(
        "%s: %zu vertices, %zu seen by a photograph, %.1f%% of those recoloured; colour error mean "
        "%.2f, "
        "95th percentile %.0f levels; %zu recoloured through other rock; %.2f s\n",
        name, a.vertices, a.seenByPhotos, 100 * a.share, a.meanError, a.p95Error,
        a.hiddenRecoloured, a.seconds);
}

}  // namespace

TEST(ReprojectDemo, RecoloursWhatThePhotographsShowAndNothingElse) {
    resetLog();
    Demo demo;
    ASSERT_TRUE(demo.made);
    ASSERT_EQ(demo.poses.size(), 30u);
    ReprojectionParams params;

    velModel withMap(nullptr);
    ASSERT_TRUE(demo.loadGrey(withMap)) << lastError();
    ASSERT_EQ(withMap.nvm->count, 30u);
    DemoAccuracy a = measureDemoRecolouring(withMap, demo.truth, demo.poses, params, 0);
    report("depth map", a);
    // Measured: about 37,400 vertices seen, 81% of them recoloured (the default depth
    // tolerance of 1 cm turns away far walls seen at a grazing angle, where the map's
    // depth moves by centimetres from pixel to pixel), mean error 3.4 and 95th
    // percentile 9 levels (JPEG loss, and the centimetre speckle of the rock sampled
    // at the nearest pixel), none through other rock.
    EXPECT_GT(a.seenByPhotos, 30000u);
    EXPECT_GT(a.share, 0.75);
    EXPECT_LT(a.meanError, 4.5);
    EXPECT_LE(a.p95Error, 12.0);
    EXPECT_EQ(a.hiddenRecoloured, 0u);

    velModel noMap(nullptr);
    ASSERT_TRUE(demo.loadGrey(noMap));
    DemoAccuracy b = measureDemoRecolouring(noMap, demo.truth, demo.poses, params, NoMap);
    report("no-map", b);
    // Without the map every vertex in front of some camera gets coloured, most of them
    // through the rock in front of them (measured: all 62,305), and the colours are far
    // off.
    EXPECT_GT(b.hiddenRecoloured, 10000u);
    EXPECT_GT(b.meanError, 10.0);
}
