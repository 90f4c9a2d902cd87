// Recolouring the photographed demo cave from its own photographs, measured against the
// ground truth it was generated from (scripts/make-demo with velmo-demo-photos): how
// much of what the photographs show gets coloured, how close the colours are, and that
// the depth map keeps colour off rock that a photograph does not see (while the same
// run without it does colour such rock); with the photographs blended, and with
// photographs of unequal exposures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    // photoOptions go to velmo-demo-photos (--gain ...).
    explicit Demo(const std::string& photoOptions = "") {
        const std::string command = std::string(VELMO_SOURCE_DIR) + "/scripts/make-demo '" +
                                    dir.path.string() + "' 0.2 '" + VELMO_BINARY_DIR +
                                    "/app/velmo-demo-photos' " + photoOptions + " >/dev/null";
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
    DemoAccuracy measure(const ReprojectionParams& params, unsigned extraFlags = 0) const {
        velModel model(nullptr);
        if (!loadGrey(model)) {
            ADD_FAILURE() << lastError();
            return {};
        }
        return measureDemoRecolouring(model, truth, poses, params, extraFlags);
    }
};

ReprojectionParams blended() {
    ReprojectionParams p;
    p.blend = true;
    return p;
}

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

    DemoAccuracy a = demo.measure(ReprojectionParams{});
    report("depth map", a);
    // Measured: about 37,400 vertices seen, 99.3% of them recoloured (81% with a plain
    // comparison of depths, see nvm/OwnSurface.h), mean error 4.0 and 95th percentile
    // 11 levels (JPEG loss, and the centimetre speckle of the rock sampled at the
    // nearest pixel, which on the rock seen at a slant is often other rock), none
    // through other rock.
    EXPECT_GT(a.seenByPhotos, 30000u);
    EXPECT_GE(a.share, 0.97);
    EXPECT_LT(a.meanError, 4.5);
    EXPECT_LE(a.p95Error, 12.0);
    EXPECT_EQ(a.hiddenRecoloured, 0u);

    DemoAccuracy b = demo.measure(ReprojectionParams{}, NoMap);
    report("no-map", b);
    // Without the map every vertex in front of some camera gets coloured, most of them
    // through the rock in front of them (measured: all 62,305), and the colours are far
    // off.
    EXPECT_GT(b.hiddenRecoloured, 10000u);
    EXPECT_GT(b.meanError, 10.0);
}

TEST(ReprojectDemo, BlendingColoursAsMuchAndCloser) {
    resetLog();
    Demo demo;
    ASSERT_TRUE(demo.made);
    DemoAccuracy a = demo.measure(blended());
    report("blended", a);
    // Measured: 99.3% recoloured, mean error 3.3, 95th percentile 10 levels.
    EXPECT_GE(a.share, 0.97);
    EXPECT_LE(a.meanError, 3.5);
    EXPECT_LE(a.p95Error, 11.0);
    EXPECT_EQ(a.hiddenRecoloured, 0u);
}

// Photographs 0-14 darkened to 0.7 and 15-29 brightened to 1.3 of the truth: one
// photograph's colour is off by about 47 levels on average, a blend of them with their
// exposures evened out (measured: 4.1) hardly more than with equal exposures.
TEST(ReprojectDemo, BlendingEvensOutUnequalExposures) {
    resetLog();
    setLogLevel(1);
    Demo demo("--gain 0-14:0.7 --gain 15-29:1.3");
    ASSERT_TRUE(demo.made);
    DemoAccuracy single = demo.measure(ReprojectionParams{});
    report("unequal exposures, one photograph each", single);
    EXPECT_GT(single.meanError, 30.0);
    DemoAccuracy a = demo.measure(blended());
    report("unequal exposures, blended", a);
    EXPECT_LE(a.meanError, 8.0);
    EXPECT_EQ(a.hiddenRecoloured, 0u);
    // The gains found are the exposures given, the cameras that share no rock with the
    // others (0, 1, 2 and 4) included.
    for (unsigned c = 0; c < 30; ++c) {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "Cam %u file photo-%02u.jpg exposure gain ", c, c);
        double gain = 0;
        for (uint32_t i = 0; i < heldLines(); ++i)
            if (std::strncmp(heldLine(i), prefix, std::strlen(prefix)) == 0)
                gain = std::atof(heldLine(i) + std::strlen(prefix));
        EXPECT_NEAR(gain, c < 15 ? 0.7 : 1.3, 0.03) << c;
    }
}
