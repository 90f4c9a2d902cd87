// Numbers typed as words: a word that is not one whole finite number, or a setting
// outside its range, refuses the line with a message and leaves every value as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/EngineFixture.h"

namespace {

// A snapshot of every setting the refused lines could touch, compared as a whole after each line
// so that a partly applied line would show.
struct Values {
    ReprojectionParams reprojection;
    float cameraX, zoomPlan, clipPlan, fogCaver, rasterCaver, lightLinear;
};

Values valuesOf(EngineFixture& f) {
    const velRenderer& r = f.renderer;
    return {f.engine.reprojection,  r.x,
            r.views[ViewPlan].zoom, r.views[ViewPlan].clip,
            r.views[ViewCaver].fog, r.views[ViewCaver].rasterSize,
            r.light.linear};
}

// Compares with ==, so any change in a field, however small, fails the check.
bool operator==(const ReprojectionParams& a, const ReprojectionParams& b) {
    return a.minDepth == b.minDepth && a.maxDepth == b.maxDepth &&
           a.depthTolerance == b.depthTolerance && a.minDot == b.minDot && a.maxDot == b.maxDot &&
           a.rasterRange == b.rasterRange;
}

bool operator==(const Values& a, const Values& b) {
    return a.reprojection == b.reprojection && a.cameraX == b.cameraX && a.zoomPlan == b.zoomPlan &&
           a.clipPlan == b.clipPlan && a.fogCaver == b.fogCaver && a.rasterCaver == b.rasterCaver &&
           a.lightLinear == b.lightLinear;
}

TEST(NumberWords, AWordThatIsNoWholeFiniteNumberRefusesTheLine) {
    // Each line is paired with the word the message must name; in lines such as min-depth 5
    // max-depth 12abc the earlier valid setting must not be applied either, since the snapshot
    // covers it.
    const struct {
        const char* line;
        const char* word;
    } cases[] = {
        {"set reprojection depth-tolerance abc", "abc"},
        {"set reprojection depth-tolerance nan", "nan"},
        {"set reprojection max-depth inf", "inf"},
        {"set reprojection min-depth 5 max-depth 12abc", "12abc"},
        {"set reprojection dot-range -1 1e999", "1e999"},
        {"camera set 1 2 x3", "x3"},
        {"camera set 1e39 2 3", "1e39"},  // finite as a double, not as a float
        {"view zoom plan set-to 2,5", "2,5"},
        {"view fog set -", "-"},
        {"light set linear NaN", "NaN"},
        {"view set raster-size 0x", "0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh engine for each case keeps one case's effects out of the next.
        EngineFixture f;
        f.run("view switch caver");
        const Values before = valuesOf(f);
        const std::string out = f.run(c.line);
        const std::string message = std::string("Not a number: '") + c.word + "'";
        // The message appears in the output as a line of its own and is also what lastError()
        // returns, without the line ending.
        EXPECT_NE(out.find(message + "\r\n"), std::string::npos) << out;
        EXPECT_EQ(std::string(lastError()), message);
        EXPECT_TRUE(valuesOf(f) == before);
    }
}

// Bounds differ by setting: the depths and the tolerance accept 0, while sizes, zoom, clip and
// scale must be strictly above it; each message repeats the word as typed, such as -1e-9.
TEST(NumberWords, SettingsOutsideTheirRangeAreRefused) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"set reprojection min-depth -100", "min-depth must be at least 0, not -100"},
        {"set reprojection max-depth -1e-9", "max-depth must be at least 0, not -1e-9"},
        {"set reprojection depth-tolerance -0.01", "depth-tolerance must be at least 0, not -0.01"},
        {"set reprojection dot-range -1.5 1", "dot-range must be within -1 to 1, not -1.5"},
        {"set reprojection dot-range 0 2", "dot-range must be within -1 to 1, not 2"},
        {"view set raster-size 0", "raster-size must be above 0, not 0"},
        {"view set raster-range -2", "raster-range must be above 0, not -2"},
        {"view zoom plan set-to 0", "zoom must be above 0, not 0"},
        {"view clip plan set-to -3", "clip must be above 0, not -3"},
        {"view zoom plan in by 0", "zoom must be above 0, not 0"},
        {"model 0 transform scale -2", "scale must be above 0, not -2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EngineFixture f;
        const Values before = valuesOf(f);
        const std::string out = f.run(c.line);
        EXPECT_NE(out.find(std::string(c.message) + "\r\n"), std::string::npos) << out;
        EXPECT_EQ(std::string(lastError()), c.message);
        EXPECT_TRUE(valuesOf(f) == before);
    }
}

TEST(NumberWords, EveryFormOfANumberInRangeIsTaken) {
    EngineFixture f;
    // Exponent form, a leading dot and an explicit plus sign are all accepted, and min-depth 0
    // sits on its inclusive bound.
    f.run("set reprojection min-depth 0 max-depth 1e2 depth-tolerance .25 dot-range -1 +1");
    EXPECT_EQ(f.engine.reprojection.minDepth, 0.0f);
    EXPECT_EQ(f.engine.reprojection.maxDepth, 100.0f);
    EXPECT_EQ(f.engine.reprojection.depthTolerance, 0.25f);
    EXPECT_EQ(f.engine.reprojection.minDot, -1.0f);
    EXPECT_EQ(f.engine.reprojection.maxDot, 1.0f);
    // A 0x prefix reads as hexadecimal: 0x10 gives 16.
    f.run("view zoom plan set-to 0x10");
    EXPECT_EQ(f.renderer.views[ViewPlan].zoom, 16.0f);
    f.run("view offset plan in by -2.5");  // offsets may be negative
    EXPECT_EQ(f.renderer.views[ViewPlan].offset, -2.5f);
    f.run("view set raster-range 0.5");
    EXPECT_EQ(f.engine.reprojection.rasterRange, 0.5f) << "a value sets the range";
    f.run("camera set -50.5 2 3 90 0");
    EXPECT_EQ(f.renderer.x, -50.5f);
    // None of the accepted lines logged an error.
    EXPECT_EQ(loggedErrors(), 0u);
    // A missing argument keeps its default, as before.
    f.run("view zoom plan set-to");
    // With no value, set-to leaves zoom at 1.1, not the 16 set above.
    EXPECT_FLOAT_EQ(f.renderer.views[ViewPlan].zoom, 1.1f);
}

}  // namespace
