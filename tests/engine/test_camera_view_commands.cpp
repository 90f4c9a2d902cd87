// Camera, view, fog, raster, light and re-projection commands run as command text
// through the real line editor and executor.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace {

// The test expects repeated "camera look up" to settle on exactly this pitch, with the status
// reading +89.0°.
constexpr float kMaxPitch = 1.553343f;

// One table row: a test name, command lines run in order on one fixture, and a check on the
// fixture afterwards.
struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::function<void(EngineFixture&)> check;
};

class CameraViewCommands : public ::testing::TestWithParam<Case> {};

// Every line must be accepted by the parser, checked by the absence of "Unambigious command!". A
// command that refuses its arguments, as in SetWordsThatAreNoNumbersAreRefused, still passes this
// check and is judged only by the row's check.
TEST_P(CameraViewCommands, RunsAsCommandText) {
    EngineFixture f;
    for (const std::string& l : GetParam().lines) {
        std::string out = f.run(l);
        EXPECT_EQ(out.find("Unambigious command!"), std::string::npos) << l;
    }
    GetParam().check(f);
}

const Case kCases[] = {
    {"LookUpStopsAt89", std::vector<std::string>(50, "camera look up"),
     [](EngineFixture& f) {
         EXPECT_FLOAT_EQ(f.renderer.pitch, kMaxPitch);
         EXPECT_NE(std::string(f.engine.statusText).find("pitch +89.0\u00b0"), std::string::npos)
             << f.engine.statusText;
     }},
    {"LookLeftWrapsTo358",
     {"camera look left"},
     [](EngineFixture& f) {
         // Yaw starts at 0 and one left turn wraps it to the top of the range. The status then
         // reads 358.0° instead of a negative angle.
         EXPECT_NEAR(f.renderer.yaw, 6.2482f, 1e-4);
         EXPECT_NE(std::string(f.engine.statusText).find("towards 358.0\u00b0"), std::string::npos);
     }},
    {"SlightlyAdvance",
     {"camera slightly advance"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.x, 0.05f); }},
    {"AdvanceBy",
     {"camera advance by 3"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.x, 3.0f); }},
    {"SlightlyAdvanceBy",
     {"camera slightly advance by 3"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.x, 0.3f); }},
    {"SlightlyTwiceCountsOnce",
     {"camera slightly slightly retreat"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.x, -0.05f); }},
    {"LookByIsNotApplied",
     {"camera look right by 90"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.yaw, f.engine.rotateStep); }},
    {"UpAndDown",
     {"camera up", "camera up by 2", "camera slightly down"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.y, 2.45f); }},
    {"StrafeLeftAtYawZeroMovesMinusZ",
     {"camera left by 2"},
     [](EngineFixture& f) {
         EXPECT_NEAR(f.renderer.x, 0.0f, 1e-6);
         EXPECT_FLOAT_EQ(f.renderer.z, -2.0f);
     }},
    {"SetKeepsAngles",
     {"camera set 0 0 0 30 10", "camera set 1 2 3"},
     [](EngineFixture& f) {
         EXPECT_FLOAT_EQ(f.renderer.x, 1);
         EXPECT_FLOAT_EQ(f.renderer.y, 2);
         EXPECT_FLOAT_EQ(f.renderer.z, 3);
         EXPECT_FLOAT_EQ(f.renderer.yaw, static_cast<float>(30 / 180.0 * 3.1415927410125732));
         EXPECT_FLOAT_EQ(f.renderer.pitch, static_cast<float>(10 / 180.0 * 3.1415927410125732));
     }},
    {"SetPitchIsNotClamped",
     {"camera set 0 0 0 0 120"},
     [](EngineFixture& f) {
         // Pitch given by set is stored as given, 120°, past the limit that look up keeps.
         EXPECT_FLOAT_EQ(f.renderer.pitch, static_cast<float>(120 / 180.0 * 3.1415927410125732));
         EXPECT_NE(std::string(f.engine.statusText).find("pitch +120.0"), std::string::npos);
     }},
    {"SetWordsThatAreNoNumbersAreRefused",
     {"camera set 5 5 5", "camera set x y z"},
     [](EngineFixture& f) {
         EXPECT_EQ(f.renderer.x, 5.0f);
         EXPECT_EQ(f.renderer.y, 5.0f);
         EXPECT_EQ(f.renderer.z, 5.0f);
     }},
    {"HugeYawThenTurnStaysInRange",
     {"camera set 0 0 0 1e30", "camera look left", "camera set 0 0 0 inf", "camera look right"},
     [](EngineFixture& f) {
         // Even after a yaw of 1e30 or inf and a turn, the yaw must land within 0 to 2π.
         EXPECT_GE(f.renderer.yaw, 0.0f);
         EXPECT_LE(f.renderer.yaw, 6.2831855f);
     }},
    {"XplaneAlphaWraps",
     {"camera xplane alpha by 200"},
     [](EngineFixture& f) {
         // Alpha starts at 64, as XplaneColorKeepsAlpha shows: 64 + 200 = 264 wraps to 8, then 8 +
         // 200 = 208.
         EXPECT_EQ(f.renderer.xplaneColor[3], 8);
         f.run("camera xplane alpha by 200");
         EXPECT_EQ(f.renderer.xplaneColor[3], 208);
     }},
    {"XplaneColorKeepsAlpha",
     {"camera xplane color 1 2 3"},
     [](EngineFixture& f) {
         const uint8_t want[4] = {1, 2, 3, 64};
         EXPECT_EQ(0, memcmp(f.renderer.xplaneColor, want, 4));
     }},
    {"StatusWithoutMotion",
     {"camera"},
     [](EngineFixture& f) {
         EXPECT_STREQ(
             f.engine.statusText,
             "Camera at 0.000000 0.000000 0.000000, looking towards 0.0\u00b0 pitch +0.0\u00b0");
         EXPECT_TRUE(f.engine.statusChanged);
     }},
    {"ZoomCaverOut",
     {"view zoom caver out"},
     [](EngineFixture& f) {
         // Caver starts at fov 60 and zoom 100. Out lowers the fov by 0.5 and multiplies the zoom
         // by 1.1.
         EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].fov, 59.5f);
         EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].zoom, 100.0f * 1.1f);
     }},
    {"ZoomPlanIn",
     {"view zoom plan in"},
     [](EngineFixture& f) {
         EXPECT_FLOAT_EQ(f.renderer.views[ViewPlan].zoom, 100.0f / 1.1f);
         EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].fov, 60.0f);
     }},
    {"ZoomCurrentInByInCaver",
     {"view zoom current in by 1.4"},
     [](EngineFixture& f) {
         // "in by 1.4" divides the zoom by the given factor and raises the fov by 0.5, to 60.5.
         EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].zoom, 100.0f / 1.4f);
         EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].fov, 60.5f);
     }},
    {"ZoomCurrentSetToInFourviewIsXsect",
     {"view switch fourview", "view zoom current set-to 5"},
     [](EngineFixture& f) {
         // In fourview "current" stands for the xsect view, so caver keeps its zoom of 100.
         EXPECT_EQ(f.renderer.viewMode, ViewFourview);
         EXPECT_FLOAT_EQ(f.renderer.views[ViewXsect].zoom, 5.0f);
         EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].zoom, 100.0f);
     }},
    {"SetToWithoutValueStoresFactor",
     {"view clip plan set-to"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.views[ViewPlan].clip, 1.1f); }},
    {"ClipOut",
     {"view clip profile out"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.views[ViewProfile].clip, 300.0f * 1.1f); }},
    {"OffsetXsectIn",
     {"view offset xsect in"},
     [](EngineFixture& f) {
         EXPECT_FLOAT_EQ(f.renderer.views[ViewXsect].offset, 0.5f);
         EXPECT_EQ(EngineFixture::lastLogLine(), "zOffset is now 0.500000");
     }},
    {"FovClampsAtOne", std::vector<std::string>(150, "view zoom caver out"),
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].fov, 1.0f); }},
    {"FogOnInFourviewChangesNothing",
     {"view switch fourview", "view fog on"},
     [](EngineFixture& f) {
         // Fog stays 0 in every view because fourview gives fog no current view.
         for (const ViewParams& v : f.renderer.views) EXPECT_EQ(v.fog, 0.0f);
     }},
    {"FogStepsInCurrentView",
     {"view switch plan", "view fog on", "view fog slightly in", "view fog out"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.views[ViewPlan].fog, 10.45f); }},
    {"FogSetWithoutLevelIsOff",
     {"view fog on", "view fog set"},
     [](EngineFixture& f) { EXPECT_EQ(f.renderer.views[ViewCaver].fog, 0.0f); }},
    {"FogInThenCameraOnOneLine",
     {"view fog on", "view fog in camera look left"},
     [](EngineFixture& f) {
         // Both commands on the one line are carried out: the fog step and the camera turn.
         EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].fog, 9.5f);
         EXPECT_NEAR(f.renderer.yaw, 6.2482f, 1e-4);
     }},
    {"RasterSizeInFourviewIsCaver",
     {"view switch fourview", "view set raster-size larger"},
     [](EngineFixture& f) {
         // Larger multiplies the size by 1.41 from 0.1; in fourview the caver view is changed.
         EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].rasterSize, static_cast<float>(0.1f * 1.41));
     }},
    {"RasterSizeValue",
     {"view switch plan", "view set raster-size 2.5"},
     [](EngineFixture& f) { EXPECT_FLOAT_EQ(f.renderer.views[ViewPlan].rasterSize, 2.5f); }},
    {"RasterRange",
     {"view set raster-range smaller"},
     [](EngineFixture& f) {
         // Smaller divides the range by 1.2; a number instead sets it outright, as the next row
         // checks.
         EXPECT_FLOAT_EQ(f.engine.reprojection.rasterRange, static_cast<float>(1.0f / 1.2));
     }},
    {"RasterRangeValue",
     {"view set raster-range smaller", "view set raster-range 7"},
     [](EngineFixture& f) { EXPECT_EQ(f.engine.reprojection.rasterRange, 7.0f); }},
    {"EyeDomeChosenForEveryModel",
     {"view set eye-dome off"},
     [](EngineFixture& f) {
         // chosen records that a choice was made even when the choice is off. The single letter
         // "e" is enough for the prefix, and a line with no on/off leaves the state as it was.
         EXPECT_TRUE(f.renderer.eyeDome.chosen);
         EXPECT_FALSE(f.renderer.eyeDome.on);
         f.run("view set e on");  // the shortest prefix
         EXPECT_TRUE(f.renderer.eyeDome.on);
         f.run("view set eye-dome");  // incomplete: nothing changes
         EXPECT_TRUE(f.renderer.eyeDome.on);
     }},
    {"LightBrightenOnDefaultStaysZero",
     {"light brighten linear 2"},
     [](EngineFixture& f) {
         // Brighten multiplies, so a linear term of 0 stays 0. The log line still reports all
         // three terms.
         EXPECT_EQ(f.renderer.light.linear, 0.0f);
         EXPECT_EQ(EngineFixture::lastLogLine(), "Set light to: q=0.000000 l=0.000000 c=0.000000");
     }},
    {"LightSetThenBrighten",
     {"light set constant 2", "light brighten constant 1.5", "light raise 3", "light offset -1"},
     [](EngineFixture& f) {
         // set constant 2, then brighten by 1.5, gives 2 × 1.5 = 3.
         EXPECT_FLOAT_EQ(f.renderer.light.constant, 3.0f);
         EXPECT_FLOAT_EQ(f.renderer.light.raise, 3.0f);
         EXPECT_FLOAT_EQ(f.renderer.light.lightOffset, -1.0f);
     }},
    {"LightEnableDragDrop",
     {"camera set 1 2 3", "light enable", "light drag", "light drop"},
     [](EngineFixture& f) {
         // enable, drag and drop each set their own bit, and the light takes the camera position.
         // disable clears only bit 1.
         EXPECT_EQ(f.renderer.light.flags, 1 | 2 | 4);
         EXPECT_FLOAT_EQ(f.renderer.light.lx, 1);
         EXPECT_FLOAT_EQ(f.renderer.light.ly, 2);
         EXPECT_FLOAT_EQ(f.renderer.light.lz, 3);
         f.run("light disable");
         EXPECT_EQ(f.renderer.light.flags, 2 | 4);
     }},
    {"ReprojectionParameters",
     {"set reprojection depth-tolerance 0.5 max-depth 9 min-depth 1 dot-range -0.5 0.75 cache "
      "enable blend on"},
     [](EngineFixture& f) {
         // One line sets every parameter. Later lines change a single one and leave the rest as
         // they were; "b of" shows that prefixes work here too.
         const ReprojectionParams& p = f.engine.reprojection;
         EXPECT_FLOAT_EQ(p.depthTolerance, 0.5f);
         EXPECT_FLOAT_EQ(p.maxDepth, 9);
         EXPECT_FLOAT_EQ(p.minDepth, 1);
         EXPECT_FLOAT_EQ(p.minDot, -0.5f);
         EXPECT_FLOAT_EQ(p.maxDot, 0.75f);
         EXPECT_TRUE(f.engine.depthMapCache);
         EXPECT_TRUE(p.blend);
         f.engine.runText("set reprojection cache disable\n");
         EXPECT_FALSE(f.engine.depthMapCache);
         EXPECT_FLOAT_EQ(p.depthTolerance, 0.5f);
         EXPECT_TRUE(p.blend);
         f.engine.runText("set reprojection b of\n");
         EXPECT_FALSE(p.blend);
     }},
    {"ViewSwitchEachKind",
     {"view switch profile"},
     [](EngineFixture& f) {
         EXPECT_EQ(f.renderer.viewMode, ViewProfile);
         f.run("view switch nvmcam");
         EXPECT_EQ(f.renderer.viewMode, ViewNvmcam);
     }},
};

// Test names come from each row's name field, so names must stay unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Figures, CameraViewCommands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// camera log writes a replayable "camera set" line without asking for a redraw or a status change.
// A second fixture replays the line and must reach the same position and angles; a motion command
// afterwards does set redraw.
TEST(CameraCommands, LogLineReplaysAsCommandAndLeavesRedraw) {
    EngineFixture f;
    f.run("camera set 1.5 -2 3 90 -10");
    f.engine.redraw = 0;
    f.engine.statusChanged = false;
    f.run("camera log");
    EXPECT_EQ(f.engine.redraw, 0);
    EXPECT_FALSE(f.engine.statusChanged);
    std::string logged = EngineFixture::lastLogLine();
    EXPECT_EQ(logged, "camera set 1.500000 -2.000000 3.000000 90.0 -10.0\n");

    EngineFixture g;
    g.run(logged);
    EXPECT_FLOAT_EQ(g.renderer.x, 1.5f);
    EXPECT_NEAR(g.renderer.yaw, f.renderer.yaw, 1e-6);
    EXPECT_NEAR(g.renderer.pitch, f.renderer.pitch, 1e-6);

    f.run("camera advance");
    EXPECT_EQ(f.engine.redraw, 1);
}

// Without capture support the message names the file, blank included, and redraw stays 0.
TEST(CameraCommands, CaptureWithoutRendererSupportSaysSoAndStops) {
    EngineFixture f;
    f.engine.redraw = 0;
    std::string out = f.run("camera capture my shot.png");
    EXPECT_NE(out.find("Cannot save screenshot 'my shot.png'"), std::string::npos) << out;
    EXPECT_EQ(f.engine.redraw, 0);
}

}  // namespace
