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

class ImageLoad : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir = makeTempDir();
        Image photo = djpeg(dataPath("leuven_crop.jpg"));
        writePnm(dir + "/photo100x75.ppm", crop(photo, 60, 40, 100, 75));
        cjpeg(dir + "/photo100x75.ppm", "-sample 2x2 -quality 90", dir + "/photo100x75.jpg");
    }
    void SetUp() override
    {
        resetLog();
        setLogLevel(2);
    }
    static bool logged(const std::string& line)
    {
        for (uint32_t i = 0; i < heldLines(); ++i)
            if (line == heldLine(i)) return true;
        return false;
    }
    static inline std::string dir;
};

}  // namespace

TEST_F(ImageLoad, PadsToPowersOfTwoWithAlpha200)
{
    std::string path = dir + "/photo100x75.jpg";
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
        std::free(texels);
    }
}

TEST_F(ImageLoad, FailuresLogTheirReasonAndKeepInfo)
{
    writeFile(dir + "/empty.jpg", {});
    writeFile(dir + "/png.jpg", readFile(dataPath("video-001.png")));
    const struct {
        std::string path;
        const char* format;
    } cases[] = {
        {dir + "/missing.jpg", "Error accessing %s"},
        {dir, "File size is 0 while opening %s"},  // a directory opens but reads nothing
        {dir + "/empty.jpg", "File size is 0 while opening %s"},
        {dir + "/png.jpg", "Error while decoding JPEG %s"},
        {dataPath("video-001.q50.420.progressive.jpeg"), "Error while decoding JPEG %s"},
        {dataPath("exif-only-stub_IMG_0001.jpg"), "Error while decoding JPEG %s"},
        {dataPath("video-005.gray.q50.2x2.jpeg"), "Error while decoding %s, no color found"},
    };
    for (const auto& c : cases) {
        resetLog();
        setLogLevel(0);
        TextureInfo info;
        info.imageWidth = 11;
        info.sMax = 0.25f;
        EXPECT_EQ(loadJpegImage(c.path.c_str(), info, true), nullptr) << c.path;
        char want[512];
        std::snprintf(want, sizeof want, c.format, c.path.c_str());
        EXPECT_TRUE(logged(want)) << want;
        EXPECT_STREQ(lastError(), want);
        EXPECT_EQ(info.imageWidth, 11u);
        EXPECT_EQ(info.sMax, 0.25f);
    }
}

TEST_F(ImageLoad, OpensUtf8Names)
{
    std::string path = dir + "/H\xC3\xB6hle \xE2\x80\x93 Bild.jpg";  // "Höhle – Bild.jpg"
    writeFile(path, readFile(dataPath("leuven_crop.jpg")));
    TextureInfo info;
    uint8_t* texels = loadJpegImage(path.c_str(), info, false);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(info.imageWidth, 237u);
    EXPECT_EQ(info.imageHeight, 175u);
    std::free(texels);
}

TEST(NextPowerOfTwo, SmallestNotBelow)
{
    const unsigned cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {128, 128}, {129, 256}, {65535, 65536}};
    for (const auto& c : cases) EXPECT_EQ(nextPowerOfTwo(c[0]), c[1]) << c[0];
}
