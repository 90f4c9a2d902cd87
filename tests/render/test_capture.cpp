// Saving frames as PNG files: orientation, format, failures, and the command-line
// renderer that draws the Engine's state before it reads the frame back.
#include "RenderTestSupport.h"

#include <fstream>

#include "cli/CommandGrammar.h"
#include "engine/EngineWiring.h"
#include "render/GlHeaders.h"
#include "render/HeadlessContext.h"

using rendertest::Image;
using rendertest::makeModel;
using rendertest::RenderTest;
using rendertest::vertex;

namespace {

class Capture : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        renderer().viewMode = ViewPlan;
        renderer().views[ViewPlan].zoom = 320.0f;
    }
};

TEST_F(Capture, IsAnUprightRgbaPngOfTheDrawable) {
    // A point near the bottom left corner; the scale bar sits at the top left.
    models.push_back(makeModel(renderer(), {vertex(-229.5f, -1, -309.5f, 20, 40, 60)}));
    renderer().drawFrame(models);
    const std::string path = (rendertest::scratchDir() / "upright.png").string();
    ASSERT_TRUE(renderer().capture(path.c_str()));

    std::vector<unsigned char> file;
    ASSERT_EQ(lodepng::load_file(file, path), 0u);
    lodepng::State state;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng_inspect(&w, &h, &state, file.data(), file.size()), 0u);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_EQ(state.info_png.color.colortype, LCT_RGBA);
    EXPECT_EQ(state.info_png.color.bitdepth, 8u);

    Image image;
    ASSERT_EQ(lodepng::decode(image.rgba, image.width, image.height, path), 0u);
    // Both checks are needed: the point's colour at the bottom left, and red from the scale bar
    // only in the top 30 rows, not the bottom 30.
    EXPECT_TRUE(image.is(10, 469, 20, 40, 60));  // 10 pixels in from the bottom left
    EXPECT_GT(image.count(255, 0, 0, 0, 0, 300, 30), 30);
    EXPECT_EQ(image.count(255, 0, 0, 0, 450, 300, 480), 0);
    // Alpha is checked apart from the colour, since the file is RGBA.
    EXPECT_EQ(image.at(10, 469)[3], 255);
}

// The reason is both the last error and the last held log line, so it reaches the user as well as
// the caller.
TEST_F(Capture, UnwritablePathLogsTheReasonAndFails) {
    renderer().drawFrame(models);
    EXPECT_FALSE(renderer().capture("/nonexistent-velmo-folder/shot.png"));
    const std::string expected = "Unable to save screenshot: No such file or directory";
    EXPECT_EQ(lastError(), expected);
    ASSERT_GT(heldLines(), 0u);
    EXPECT_EQ(std::string(heldLine(heldLines() - 1)), expected);
}

TEST_F(Capture, FollowsTheDrawableSizeAndRefusesImpossibleSizes) {
    renderer().resize(301, 199);
    Image image = draw("odd-size");
    EXPECT_EQ(image.width, 301u);
    EXPECT_EQ(image.height, 199u);

    // Each size is either zero or too large. resetLog before each one means the error checked
    // comes from this resize alone, and the drawable keeps its earlier 301 x 199.
    for (auto [w, h] : {std::pair{0u, 0u}, {0u, 100u}, {1000000u, 10u}}) {
        resetLog();
        renderer().resize(w, h);
        EXPECT_EQ(renderer().width, 301u);
        EXPECT_EQ(renderer().height, 199u);
        EXPECT_NE(std::string(lastError()).find("Headless OpenGL"), std::string::npos);
    }
    // Drawing after the refused sizes shows the renderer still works at the size it kept.
    image = draw("after-refused");
    EXPECT_EQ(image.width, 301u);
    EXPECT_EQ(image.height, 199u);
}

// A second context made current and then destroyed must leave the first one usable, with its
// framebuffer still complete.
TEST(HeadlessContextLife, SeveralContextsComeAndGo) {
    auto a = HeadlessContext::create(64, 32);
    ASSERT_NE(a, nullptr) << lastError();
    {
        auto b = HeadlessContext::create(16, 16);
        ASSERT_NE(b, nullptr) << lastError();
        EXPECT_TRUE(b->makeCurrent());
    }
    ASSERT_TRUE(a->makeCurrent());
    EXPECT_EQ(a->width(), 64u);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

// The command-line program's wiring: renderer first, then the Engine and the command
// thread, and `camera capture` draws before it reads.
struct HeadlessEngine {
    // The renderer is declared before the wiring that takes it by reference, so it is built first
    // and destroyed last.
    std::unique_ptr<velRenderer_Headless> renderer = velRenderer_Headless::create(320, 240);
    std::unique_ptr<EngineWiring> wiring;

    HeadlessEngine() {
        resetLog();
        // If no offscreen context can be made, the wiring stays null. The test must check the
        // renderer before calling run, which dereferences it.
        if (!renderer) return;
        wiring = std::make_unique<EngineWiring>(*renderer);
        renderer->engine = &wiring->engine;
    }
    std::string run(const std::string& line) {
        return wiring->engine.runText((line + "\n").c_str());
    }
};

TEST(HeadlessCommands, CameraCaptureDrawsTheCurrentState) {
    HeadlessEngine h;
    ASSERT_NE(h.renderer, nullptr) << lastError();
    const std::filesystem::path dir =
        std::filesystem::path(VELMO_BINARY_DIR) / "render-test-output";
    std::filesystem::create_directories(dir);
    const std::string off = (dir / "triangle.off").string();
    // A triangle at height -1, 40 units on a side in x and z, lying under the plan view's centre.
    std::ofstream(off) << "OFF\n3 1 0\n-20 -1 -20\n20 -1 -20\n0 -1 20\n3 0 1 2\n";
    const std::string shot = (dir / "command-shot.png").string();
    std::filesystem::remove(shot);

    h.run("model load color 200 100 0 255 from " + off);
    ASSERT_EQ(h.wiring->engine.models.size(), 1u) << lastError();
    h.run("view switch plan");
    h.run("view zoom plan set-to 40");
    // The captured text is what the command prints; "Cannot" in it would mean the save failed.
    const std::string printed = h.run("camera capture " + shot);
    EXPECT_EQ(printed.find("Cannot"), std::string::npos) << printed;

    Image image;
    ASSERT_EQ(lodepng::decode(image.rgba, image.width, image.height, shot), 0u);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    const int triangle = image.count(200, 100, 0);
    EXPECT_GT(triangle, 3000);

    // The same command after a change shows the change without any paint event.
    h.run("camera set 100 0 0");  // the triangle leaves the view
    h.run("camera capture " + shot);
    image.rgba.clear();  // the decoder appends
    ASSERT_EQ(lodepng::decode(image.rgba, image.width, image.height, shot), 0u);
    EXPECT_EQ(image.count(200, 100, 0), 0);

    // A failed save is reported in the command's printed output, not only in the log.
    const std::string failed = h.run("camera capture /nonexistent-velmo-folder/x.png");
    EXPECT_NE(failed.find("Cannot save screenshot"), std::string::npos) << failed;
}

}  // namespace
