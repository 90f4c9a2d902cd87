// Our baseline decoder against libjpeg-turbo on real photographs and on every
// sampling layout cjpeg can write, plus the files it must refuse.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstring>

#include "JpegTestSupport.h"

using namespace jpegtest;

namespace {

// The two decoders differ on purpose: the integer IDCTs round differently (a few steps
// per sample at most) and chroma is enlarged here with a 4-tap filter where
// libjpeg-turbo uses a 2-tap triangle for factors of 2 and plain replication for
// factors of 4, which moves single samples by more at sharp colour edges. A fault in
// Huffman decoding, block placement, restart handling or colour conversion drops the
// PSNR below 25 dB at once, so the floors below sit well above any real fault and
// just under what low-quality files with coarse chroma give.
struct Tolerance {
    double minPsnr;
    int maxDiff;
};
constexpr Tolerance kFull{45.0, 5};       // no enlargement: IDCT rounding only
constexpr Tolerance kDoubled{40.0, 24};   // 4:2:0, 4:2:2, 4:4:0: filter shape at edges
constexpr Tolerance kQuadrupled{36.0, 40};  // 4:1:1, 4:1:0: against replicated chroma

void expectCloseToLibjpeg(const std::string& jpegPath, Tolerance tol)
{
    Image ref = djpeg(jpegPath);
    ASSERT_GT(ref.width, 0u) << "djpeg could not decode " << jpegPath;
    int result = -1;
    Image ours = decodeOurs(readFile(jpegPath), &result);
    ASSERT_EQ(result, jpegOk) << jpegPath;
    ASSERT_EQ(ours.width, ref.width);
    ASSERT_EQ(ours.height, ref.height);
    ASSERT_EQ(ours.channels, ref.channels);
    Difference d = compare(ours.pixels.data(), ref.pixels.data(), ours.pixels.size());
    EXPECT_GT(d.psnr, tol.minPsnr) << jpegPath;
    EXPECT_LE(d.maxDiff, tol.maxDiff) << jpegPath << " psnr " << d.psnr;
}

class JpegEncoderVariants : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir = makeTempDir();
        photo = djpeg(dataPath("leuven_crop.jpg"));
        writePnm(dir + "/photo.ppm", photo);
    }
    static inline std::string dir;
    static inline Image photo;
};

struct Variant {
    const char* options;
    Tolerance tol;
};

}  // namespace

TEST(JpegDecoder, MatchesLibjpegOnRealFiles)
{
    struct Case {
        const char* name;
        Tolerance tol;
    };
    const Case cases[] = {
        {"video-001.jpeg", kDoubled},
        {"video-001.q50.410.jpeg", kQuadrupled},
        {"video-001.q50.411.jpeg", kQuadrupled},
        {"video-001.q50.420.jpeg", kDoubled},
        {"video-001.q50.422.jpeg", kDoubled},
        {"video-001.q50.440.jpeg", kDoubled},
        {"video-001.q50.444.jpeg", kFull},
        {"video-001.221212.jpeg", kDoubled},       // chroma larger than luma across
        {"video-005.gray.q50.2x2.jpeg", kFull},    // one component with factors 2x2
        {"leuven_crop.jpg", kDoubled},
        {"infinite_loop_exif.jpg", kFull},
    };
    for (const Case& c : cases) expectCloseToLibjpeg(dataPath(c.name), c.tol);
}

TEST(JpegDecoder, MatchesIndependentPngReference)
{
    Image ours = decodeOurs(readFile(dataPath("video-001.jpeg")));
    std::vector<unsigned char> png;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(png, w, h, dataPath("video-001.png"), LCT_RGB, 8), 0u);
    ASSERT_EQ(ours.width, w);
    ASSERT_EQ(ours.height, h);
    Difference d = compare(ours.pixels.data(), png.data(), png.size());
    EXPECT_GT(d.psnr, kDoubled.minPsnr);
    EXPECT_LE(d.maxDiff, kDoubled.maxDiff);
}

TEST_F(JpegEncoderVariants, SamplingQualityRestartAndTables)
{
    const Variant variants[] = {
        {"-sample 2x2 -quality 90", kDoubled},
        {"-sample 2x2 -quality 50", kDoubled},
        {"-sample 2x2 -quality 100", kDoubled},
        {"-sample 2x1 -quality 85", kDoubled},
        {"-sample 1x2 -quality 85", kDoubled},
        {"-sample 1x1 -quality 75", kFull},
        {"-sample 1x1 -quality 98", kFull},
        {"-grayscale -quality 80", kFull},
        {"-sample 2x2 -optimize -quality 80", kDoubled},
        {"-sample 1x1 -optimize -quality 60", kFull},
        {"-sample 2x2 -restart 1 -quality 80", kDoubled},  // one interval per MCU row
        {"-sample 2x2 -restart 1B -quality 80", kDoubled},
        {"-sample 2x1 -restart 7B -quality 80", kDoubled},  // intervals cross row ends
        {"-sample 1x1 -restart 2 -optimize", kFull},
        {"-grayscale -restart 3B", kFull},
    };
    int i = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.options);
        std::string jpg = cjpeg(dir + "/photo.ppm", v.options, dir + "/v" + std::to_string(i++) + ".jpg");
        expectCloseToLibjpeg(jpg, v.tol);
    }
}

TEST_F(JpegEncoderVariants, SmallAndOddSizes)
{
    // Sizes around the MCU and the 3-sample minimum of the chroma filter.
    struct Size {
        unsigned w, h;
        const char* options;
        Tolerance tol;
    };
    const Size sizes[] = {
        {1, 1, "-sample 1x1", kFull},   {7, 5, "-sample 1x1", kFull},   {1, 1, "-grayscale", kFull},
        {17, 9, "-grayscale", kFull},   {5, 5, "-sample 2x2", kDoubled},    {6, 6, "-sample 2x2", kDoubled},
        {33, 17, "-sample 2x2", kDoubled},  {5, 3, "-sample 2x1", kDoubled},    {3, 5, "-sample 1x2", kDoubled},
        {100, 75, "-sample 2x2", kDoubled}, {31, 63, "-sample 1x2 -restart 1", kDoubled},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " " + s.options);
        std::string name = dir + "/s" + std::to_string(s.w) + "x" + std::to_string(s.h);
        writePnm(name + ".ppm", crop(photo, 101, 67, s.w, s.h));
        expectCloseToLibjpeg(cjpeg(name + ".ppm", s.options, name + ".jpg"), s.tol);
    }
}

TEST_F(JpegEncoderVariants, SubsampledChromaBelowThreeSamplesIsUnsupported)
{
    const struct {
        unsigned w, h;
        const char* options;
    } cases[] = {{4, 4, "-sample 2x2"}, {4, 9, "-sample 2x1"}, {9, 4, "-sample 1x2"}, {2, 2, "-sample 2x2"}};
    for (const auto& c : cases) {
        std::string name = dir + "/tiny" + std::to_string(c.w) + "x" + std::to_string(c.h);
        writePnm(name + ".ppm", crop(photo, 0, 0, c.w, c.h));
        int result = -1;
        decodeOurs(readFile(cjpeg(name + ".ppm", c.options, name + ".jpg")), &result);
        EXPECT_EQ(result, jpegUnsupported) << c.w << "x" << c.h << " " << c.options;
    }
}
