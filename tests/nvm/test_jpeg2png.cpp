// velmo-jpeg2png end to end: the PNG it writes holds exactly what the decoder gives.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <string>

#include "JpegTestSupport.h"

using namespace jpegtest;

namespace {
// The tool is found through the build folder given by the VELMO_BINARY_DIR definition.
const std::string kTool = std::string(VELMO_BINARY_DIR) + "/app/velmo-jpeg2png";
}

// Runs the tool through the shell with single-quoted paths. Its output must begin with "result 0,
// WxH". The PNG it writes, read back as RGB for the colour file and grey for the one-component
// file, must equal decodeOurs's pixels byte for byte.
TEST(Jpeg2Png, WritesTheDecodedPixelsAndReportsResult) {
    std::string dir = makeTempDir();
    const struct {
        const char* name;
        LodePNGColorType type;
    } cases[] = {{"leuven_crop.jpg", LCT_RGB}, {"video-005.gray.q50.2x2.jpeg", LCT_GREY}};
    for (const auto& c : cases) {
        std::string png = dir + "/" + c.name + ".png";
        std::vector<uint8_t> out =
            runAndCapture("'" + kTool + "' '" + dataPath(c.name) + "' '" + png + "'");
        Image ours = decodeOurs(readFile(dataPath(c.name)));
        std::string expected =
            "result 0, " + std::to_string(ours.width) + "x" + std::to_string(ours.height);
        EXPECT_EQ(std::string(out.begin(), out.end()).rfind(expected, 0), 0u)
            << std::string(out.begin(), out.end());
        std::vector<unsigned char> pixels;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng::decode(pixels, w, h, png, c.type, 8), 0u) << c.name;
        EXPECT_EQ(w, ours.width);
        EXPECT_EQ(h, ours.height);
        EXPECT_EQ(pixels, ours.pixels) << c.name;
    }
}

// A progressive file is refused: the output begins with "result 2,", the exit status is non-zero,
// and no PNG is left behind.
TEST(Jpeg2Png, FailsOnRefusedInput) {
    std::string dir = makeTempDir();
    std::string cmd = "'" + kTool + "' '" + dataPath("video-001.q50.420.progressive.jpeg") + "' '" +
                      dir + "/x.png'";
    std::vector<uint8_t> out = runAndCapture(cmd);
    EXPECT_EQ(std::string(out.begin(), out.end()).rfind("result 2,", 0), 0u);
    // Runs the command again with stdout discarded, only to check its exit status.
    EXPECT_NE(std::system((cmd + " >/dev/null").c_str()), 0);
    EXPECT_FALSE(std::ifstream(dir + "/x.png").good());
}
