// Loading a photograph into an RGBA buffer: sizes, padding, alpha and the log lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "JpegTestSupport.h"
#include "engine/MessageLog.h"
#include "nvm/ImageLoad.h"

using namespace jpegtest;

namespace {

// Builds the suite's JPEG inputs once in a temporary folder, shared by every test in it. A 100x75
// crop of the decoded photograph is re-encoded with 2x2 chroma sampling, and a 40x150 crop with
// 1x1 sampling.
class ImageLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = makeTempDir();
        Image photo = djpeg(dataPath("leuven_crop.jpg"));
        writePnm(dir + "/photo100x75.ppm", crop(photo, 60, 40, 100, 75));
        cjpeg(dir + "/photo100x75.ppm", "-sample 2x2 -quality 90", dir + "/photo100x75.jpg");
        writePnm(dir + "/tall40x150.ppm", crop(photo, 150, 10, 40, 150));
        cjpeg(dir + "/tall40x150.ppm", "-sample 1x1 -quality 80", dir + "/tall40x150.jpg");
    }
    // Each test starts with an empty log at level 2, so logged() only finds lines written by that
    // test's own loads.
    void SetUp() override {
        resetLog();
        setLogLevel(2);
    }
    // True when any held line equals the given text exactly. A line that only contains it as part
    // of a longer line does not count.
    static bool logged(const std::string& line) {
        for (uint32_t i = 0; i < heldLines(); ++i)
            if (line == heldLine(i)) return true;
        return false;
    }
    static inline std::string dir;
};

}  // namespace

// Runs the same file padded and unpadded. Padding takes each side to nextPowerOfTwo: 100 becomes
// 128 and 75 becomes 128. So sMax = 100/128 = 0.78125 and tMax = 75/128 = 0.5859375. Unpadded, the
// buffer equals the image and both limits are 1.
TEST_F(ImageLoad, PadsToPowersOfTwoWithAlpha200) {
    std::string path = dir + "/photo100x75.jpg";
    // Reference pixels from the decoder itself, three bytes per pixel, to compare against the RGB
    // of each texel.
    Image decoded = decodeOurs(readFile(path));
    ASSERT_EQ(decoded.width, 100u);
    for (bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "padded" : "unpadded");
        TextureInfo info;
        uint8_t* texels = loadJpegImage(path.c_str(), info, pad);
        ASSERT_NE(texels, nullptr);
        unsigned bw = pad ? 128 : 100, bh = pad ? 128 : 75;
        EXPECT_EQ(info.imageWidth, 100u);
        EXPECT_EQ(info.imageHeight, 75u);
        EXPECT_EQ(info.bufferWidth, bw);
        EXPECT_EQ(info.bufferHeight, bh);
        EXPECT_FLOAT_EQ(info.sMax, pad ? 0.78125f : 1.0f);
        EXPECT_FLOAT_EQ(info.tMax, pad ? 0.5859375f : 1.0f);
        EXPECT_TRUE(logged("Loading texture " + path));
        EXPECT_TRUE(logged(pad ? "Loading texture 100x75 into buffer 128x128"
                               : "Loading texture 100x75 into buffer 100x75"));
        // Walks the whole buffer, padding included. Every texel's alpha must be 200. Inside the
        // image the RGB must equal the decoded pixel; outside it, the RGB must be zero.
        for (unsigned y = 0; y < bh; ++y)
            for (unsigned x = 0; x < bw; ++x) {
                const uint8_t* t = texels + (size_t(y) * bw + x) * 4;
                ASSERT_EQ(t[3], 200) << x << "," << y;
                if (x < 100 && y < 75) {
                    const uint8_t* p = decoded.pixels.data() + (size_t(y) * 100 + x) * 3;
                    ASSERT_EQ(std::memcmp(t, p, 3), 0) << x << "," << y;
                } else {
                    ASSERT_EQ(t[0] | t[1] | t[2], 0) << "padding at " << x << "," << y;
                }
            }
        // The caller owns the returned buffer and releases it with std::free.
        std::free(texels);
    }
}

// Each failure must return nullptr, log its formatted reason and leave that same text as
// lastError(). It must also leave the TextureInfo exactly as the caller filled it.
TEST_F(ImageLoad, FailuresLogTheirReasonAndKeepInfo) {
    writeFile(dir + "/empty.jpg", {});
    writeFile(dir + "/png.jpg", readFile(dataPath("video-001.png")));
    const struct {
        std::string path;
        const char* format;
    } cases[] = {
        {dir + "/missing.jpg", "Error accessing %s"},
        {dir, "Not a regular file: %s"},  // a folder is no photograph
        {dir + "/empty.jpg", "File size is 0 while opening %s"},
        {dir + "/png.jpg", "Error while decoding JPEG %s"},
        {dataPath("video-001.q50.420.progressive.jpeg"), "Error while decoding JPEG %s"},
        {dataPath("exif-only-stub_IMG_0001.jpg"), "Error while decoding JPEG %s"},
        {dataPath("video-005.gray.q50.2x2.jpeg"), "Error while decoding %s, no color found"},
    };
    for (const auto& c : cases) {
        resetLog();
        // Level 0 still holds these error lines, since logged() is expected to find them.
        setLogLevel(0);
        TextureInfo info;
        // Sentinel values: if either changes, the failing load wrote to info before giving up.
        info.imageWidth = 11;
        info.sMax = 0.25f;
        EXPECT_EQ(loadJpegImage(c.path.c_str(), info, true), nullptr) << c.path;
        char want[512];
        // Builds the expected message by putting the path into the case's format.
        std::snprintf(want, sizeof want, c.format, c.path.c_str());
        EXPECT_TRUE(logged(want)) << want;
        EXPECT_STREQ(lastError(), want);
        EXPECT_EQ(info.imageWidth, 11u);
        EXPECT_EQ(info.sMax, 0.25f);
    }
}

// The path holds multi-byte UTF-8 characters, and the file is a copy of leuven_crop.jpg, which is
// why its size is 237x175.
TEST_F(ImageLoad, OpensUtf8Names) {
    std::string path = dir + "/H\xC3\xB6hle \xE2\x80\x93 Bild.jpg";  // "Höhle – Bild.jpg"
    writeFile(path, readFile(dataPath("leuven_crop.jpg")));
    TextureInfo info;
    uint8_t* texels = loadJpegImage(path.c_str(), info, false);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(info.imageWidth, 237u);
    EXPECT_EQ(info.imageHeight, 175u);
    std::free(texels);
}

namespace {

// What a load of the photograph at path must give: its decoded pixels with alpha 200 in
// the top-left corner of a bufferWidth x bufferHeight buffer, black with alpha 200 around.
std::vector<uint8_t> expectedTexels(const std::string& path, unsigned bufferWidth,
                                    unsigned bufferHeight) {
    // Starts from a zeroed buffer with alpha 200 in every fourth byte. It copies each decoded row
    // at the buffer's stride, so columns and rows past the image stay black.
    const Image decoded = decodeOurs(readFile(path));
    std::vector<uint8_t> texels(size_t(bufferWidth) * bufferHeight * 4, 0);
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 200;
    for (unsigned y = 0; y < decoded.height; ++y)
        for (unsigned x = 0; x < decoded.width; ++x)
            std::memcpy(&texels[(size_t(y) * bufferWidth + x) * 4],
                        &decoded.pixels[(size_t(y) * decoded.width + x) * 3], 3);
    return texels;
}

}  // namespace

// One ImageWorkspace serves every step. For example, leuven padded needs 256x256 (237 and 175 both
// round to 256), and tall padded needs 64x256. The failing step must return nullptr and leave the
// previous step's texels, at the same address, unchanged.
TEST_F(ImageLoad, WorkspaceLoadsEachPhotographOfASequenceWhole) {
    // Buffer width, height, file size and sampling change from one load to the next,
    // the buffer growing and shrinking; a failed load leaves the last texels alone.
    const std::string leuven = dataPath("leuven_crop.jpg"), small = dir + "/photo100x75.jpg",
                      tall = dir + "/tall40x150.jpg",
                      broken = dataPath("video-001.q50.420.progressive.jpeg");
    const struct {
        std::string path;
        bool pad;
        unsigned bufferWidth, bufferHeight;  // 0: the load fails
    } steps[] = {
        {leuven, true, 256, 256}, {small, true, 128, 128},  {tall, false, 40, 150},
        {broken, true, 0, 0},     {small, true, 128, 128},  {leuven, false, 237, 175},
        {tall, true, 64, 256},    {leuven, true, 256, 256},
    };
    ImageWorkspace workspace;
    const uint8_t* last = nullptr;
    std::vector<uint8_t> lastTexels;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.path + (step.pad ? " padded" : " unpadded"));
        TextureInfo info;
        const uint8_t* texels = workspace.load(step.path.c_str(), info, step.pad);
        // A zero buffer width marks the step that must fail. Its check relies on an earlier
        // successful step having set last.
        if (step.bufferWidth == 0) {
            ASSERT_EQ(texels, nullptr);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(std::memcmp(last, lastTexels.data(), lastTexels.size()), 0);
            continue;
        }
        ASSERT_NE(texels, nullptr);
        ASSERT_EQ(info.bufferWidth, step.bufferWidth);
        ASSERT_EQ(info.bufferHeight, step.bufferHeight);
        const std::vector<uint8_t> want =
            expectedTexels(step.path, step.bufferWidth, step.bufferHeight);
        // Checks every byte, padding included. This way, stale bytes left by a larger earlier
        // image (256x256 before 128x128) would show up as non-black padding.
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(texels[i], want[i])
                << "texel " << i / 4 % step.bufferWidth << "," << i / 4 / step.bufferWidth;
        last = texels;
        lastTexels = want;
    }
    // The workspace holds at least the largest buffer of the sequence, 256*256*4 = 262144 bytes.
    // After release it holds nothing, yet a later load still succeeds.
    EXPECT_GE(workspace.heldBytes(), 256u * 256 * 4);
    workspace.release();
    EXPECT_EQ(workspace.heldBytes(), 0u);
    TextureInfo info;
    ASSERT_NE(workspace.load(small.c_str(), info, true), nullptr);
    EXPECT_EQ(info.bufferWidth, 128u);
}

// Covers the edges of the rounding: 0 gives 1, exact powers give themselves, and one past a power
// (129) gives the next one.
TEST(NextPowerOfTwo, SmallestNotBelow) {
    const unsigned cases[][2] = {{0, 1},     {1, 1},     {2, 2},     {3, 4},
                                 {100, 128}, {128, 128}, {129, 256}, {65535, 65536}};
    for (const auto& c : cases) EXPECT_EQ(nextPowerOfTwo(c[0]), c[1]) << c[0];
}
