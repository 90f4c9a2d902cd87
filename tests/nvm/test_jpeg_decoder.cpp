// Our baseline decoder against libjpeg-turbo on real photographs and on every
// sampling layout cjpeg can write, plus the files it must refuse.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstring>
#include <optional>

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
    // The PSNR must be strictly greater than this.
    double minPsnr;
    // The largest allowed difference of any single sample.
    int maxDiff;
};
constexpr Tolerance kFull{45.0, 5};         // no enlargement: IDCT rounding only
constexpr Tolerance kDoubled{40.0, 24};     // 4:2:0, 4:2:2, 4:4:0: filter shape at edges
constexpr Tolerance kQuadrupled{36.0, 40};  // 4:1:1, 4:1:0: against replicated chroma

// The RGB bytes of decodeRgba's rows, for a colour image, or nothing.
std::vector<uint8_t> rgbOfRgbaDecode(const std::vector<uint8_t>& bytes) {
    // A target whose rows() records the size it is asked for and hands out a zeroed buffer of
    // width*4 bytes per row, with no padding between rows.
    struct Rows final : JpegRgbaTarget {
        std::vector<uint8_t> texels;
        unsigned w = 0, h = 0;
        uint8_t* rows(unsigned width, unsigned height, size_t& rowBytes) override {
            w = width, h = height;
            rowBytes = size_t(width) * 4;
            texels.assign(rowBytes * height, 0);
            return texels.data();
        }
    } rows;
    auto d = std::make_unique<JpegDecoder>();
    std::vector<uint8_t> rgb;
    // An empty result means either the decode failed or rows() was never called. Grey images never
    // call it, as the recycling test shows.
    if (d->decodeRgba(bytes.data(), bytes.size(), rows, 200) != jpegOk || rows.w == 0) return rgb;
    // Drops the alpha byte of each texel after checking that it holds the 200 passed to
    // decodeRgba.
    for (size_t i = 0; i < size_t(rows.w) * rows.h; ++i) {
        rgb.insert(rgb.end(), &rows.texels[4 * i], &rows.texels[4 * i + 3]);
        EXPECT_EQ(rows.texels[4 * i + 3], 200);
    }
    return rgb;
}

// Decoded with each kernel path: close to libjpeg-turbo, the same bytes from both paths,
// and the same bytes as RGBA.
void expectCloseToLibjpeg(const std::string& jpegPath, Tolerance tol) {
    Image ref = djpeg(jpegPath);
    ASSERT_GT(ref.width, 0u) << "djpeg could not decode " << jpegPath;
    const std::vector<uint8_t> bytes = readFile(jpegPath);
    std::vector<uint8_t> firstPath;
    // Decodes once per kernel path. On the portable pass, a PortableKernels object lives for the
    // rest of that iteration, which covers the decode.
    for (bool vector : kernelPaths()) {
        SCOPED_TRACE(vector ? "vector kernels" : "portable kernels");
        std::optional<PortableKernels> portable;
        if (!vector) portable.emplace();
        int result = -1;
        Image ours = decodeOurs(bytes, &result);
        ASSERT_EQ(result, jpegOk) << jpegPath;
        ASSERT_EQ(ours.width, ref.width);
        ASSERT_EQ(ours.height, ref.height);
        ASSERT_EQ(ours.channels, ref.channels);
        // Compares every byte of every channel against djpeg's output.
        Difference d = compare(ours.pixels.data(), ref.pixels.data(), ours.pixels.size());
        EXPECT_GT(d.psnr, tol.minPsnr) << jpegPath;
        EXPECT_LE(d.maxDiff, tol.maxDiff) << jpegPath << " psnr " << d.psnr;
        // Only colour images are checked through decodeRgba, because grey ones never ask for rows.
        if (ours.channels == 3) {
            EXPECT_TRUE(rgbOfRgbaDecode(bytes) == ours.pixels) << jpegPath;
        }
        // The first path's pixels become the reference, and any later path must match them
        // exactly, not just within tolerance.
        if (firstPath.empty()) {
            firstPath = ours.pixels;
        } else {
            EXPECT_TRUE(ours.pixels == firstPath) << jpegPath << ": the kernel paths differ";
        }
    }
}

// Writes the decoded photograph as a PPM once; cjpeg re-encodes it for each variant and size.
class JpegEncoderVariants : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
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

// Each file's tolerance follows how much its chroma is enlarged.
TEST(JpegDecoder, MatchesLibjpegOnRealFiles) {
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
        {"video-001.221212.jpeg", kDoubled},     // chroma larger than luma across
        {"video-005.gray.q50.2x2.jpeg", kFull},  // one component with factors 2x2
        {"leuven_crop.jpg", kDoubled},
        {"infinite_loop_exif.jpg", kFull},
    };
    for (const Case& c : cases) expectCloseToLibjpeg(dataPath(c.name), c.tol);
}

// Checks against a PNG made outside this code, with the same floors as for doubled chroma.
TEST(JpegDecoder, MatchesIndependentPngReference) {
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

TEST_F(JpegEncoderVariants, SamplingQualityRestartAndTables) {
    const Variant variants[] = {
        {"-sample 2x2 -quality 90", kDoubled},
        {"-sample 2x2 -quality 50", kDoubled},
        {"-sample 2x2 -quality 100", kDoubled},
        {"-sample 2x1 -quality 85", kDoubled},
        {"-sample 1x2 -quality 85", kDoubled},
        {"-sample 1x1 -quality 75", kFull},
        {"-sample 1x1 -quality 98", kFull},
        {"-sample 1x1 -quality 5 -baseline", kFull},  // quantisers above 128
        {"-grayscale -quality 80", kFull},
        {"-sample 2x2 -optimize -quality 80", kDoubled},
        {"-sample 1x1 -optimize -quality 60", kFull},
        {"-sample 2x2 -restart 1 -quality 80", kDoubled},  // one interval per MCU row
        {"-sample 2x2 -restart 1B -quality 80", kDoubled},
        {"-sample 2x1 -restart 7B -quality 80", kDoubled},  // intervals cross row ends
        {"-sample 1x1 -restart 2 -optimize", kFull},
        {"-grayscale -restart 3B", kFull},
    };
    // Gives each variant its own file name, v0.jpg to v15.jpg.
    int i = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.options);
        std::string jpg =
            cjpeg(dir + "/photo.ppm", v.options, dir + "/v" + std::to_string(i++) + ".jpg");
        expectCloseToLibjpeg(jpg, v.tol);
    }
}

// Each size is cropped at (101, 67) from the photograph, so every case has real image content.
TEST_F(JpegEncoderVariants, SmallAndOddSizes) {
    // Sizes around the MCU and the 3-sample minimum of the chroma filter.
    struct Size {
        unsigned w, h;
        const char* options;
        Tolerance tol;
    };
    const Size sizes[] = {
        {1, 1, "-sample 1x1", kFull},
        {7, 5, "-sample 1x1", kFull},
        {1, 1, "-grayscale", kFull},
        {17, 9, "-grayscale", kFull},
        {5, 5, "-sample 2x2", kDoubled},
        {6, 6, "-sample 2x2", kDoubled},
        {33, 17, "-sample 2x2", kDoubled},
        {5, 3, "-sample 2x1", kDoubled},
        {3, 5, "-sample 1x2", kDoubled},
        {100, 75, "-sample 2x2", kDoubled},
        {31, 63, "-sample 1x2 -restart 1", kDoubled},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " " + s.options);
        std::string name = dir + "/s" + std::to_string(s.w) + "x" + std::to_string(s.h);
        writePnm(name + ".ppm", crop(photo, 101, 67, s.w, s.h));
        expectCloseToLibjpeg(cjpeg(name + ".ppm", s.options, name + ".jpg"), s.tol);
    }
}

// Each case leaves chroma smaller than three samples along one direction. For example, 4 columns
// at -sample 2x1 give 2 chroma columns, and 2x2 at -sample 2x2 gives a single chroma sample.
TEST_F(JpegEncoderVariants, SubsampledChromaBelowThreeSamplesIsUnsupported) {
    const struct {
        unsigned w, h;
        const char* options;
    } cases[] = {
        {4, 4, "-sample 2x2"}, {4, 9, "-sample 2x1"}, {9, 4, "-sample 1x2"}, {2, 2, "-sample 2x2"}};
    for (const auto& c : cases) {
        std::string name = dir + "/tiny" + std::to_string(c.w) + "x" + std::to_string(c.h);
        writePnm(name + ".ppm", crop(photo, 0, 0, c.w, c.h));
        int result = -1;
        decodeOurs(readFile(cjpeg(name + ".ppm", c.options, name + ".jpg")), &result);
        EXPECT_EQ(result, jpegUnsupported) << c.w << "x" << c.h << " " << c.options;
    }
}

namespace {

// Offset of the 0xFF of the first header segment with this marker, or npos.
size_t segmentOffset(const std::vector<uint8_t>& b, uint8_t marker) {
    // Starts after the 2-byte start-of-image marker. It steps by each segment's big-endian length,
    // which counts the two length bytes but not the marker, so a length of 17 moves 19 bytes. It
    // gives up at a byte other than 0xFF, near the end of the data, or at the scan header when
    // another marker is sought.
    size_t pos = 2;
    while (pos + 4 <= b.size() && b[pos] == 0xFF) {
        if (b[pos + 1] == marker) return pos;
        if (b[pos + 1] == 0xDA) break;
        pos += 2 + (size_t(b[pos + 2]) << 8 | b[pos + 3]);
    }
    return std::string::npos;
}

// Offset 0 is the 0xFF and 1 the marker code, 2 and 3 hold the length, and the payload starts at
// 4. In the frame header, that means 4 is precision, 5-6 height, 7-8 width, 9 the component count,
// and 10-12 the first component's id, sampling and table.
struct Forgery {
    const char* what;
    uint8_t marker;  // segment to change (0: none)
    size_t offset;   // byte within it, counted from its 0xFF
    uint8_t value;
    int expected;
};

int decodeResult(const std::vector<uint8_t>& bytes) {
    int result = -1;
    decodeOurs(bytes, &result);
    return result;
}

}  // namespace

// Each forgery changes one byte of a fresh copy of the file, which decodes cleanly beforehand.
TEST(JpegDecoder, RefusesForgedHeaders) {
    // video-001.q50.420.jpeg: SOF0 150x103, components 1 (2x2), 2, 3 (1x1); one scan.
    const std::vector<uint8_t> base = readFile(dataPath("video-001.q50.420.jpeg"));
    ASSERT_EQ(decodeResult(base), jpegOk);
    // In the scan header, 4 is the component count, 5 and 6 the first component's id and table
    // selectors, and 11 to 13 spectral start, end and approximation (three components fill 5 to
    // 10). In the Huffman and quantisation segments, 4 is the class or precision nibble with the
    // index, and 5 is the first code-length count.
    const Forgery forgeries[] = {
        {"extended sequential frame", 0xC0, 1, 0xC1, jpegUnsupported},
        {"progressive frame", 0xC0, 1, 0xC2, jpegUnsupported},
        {"lossless frame", 0xC0, 1, 0xC3, jpegUnsupported},
        {"arithmetic frame", 0xC0, 1, 0xC9, jpegUnsupported},
        {"JPEG-LS frame", 0xC0, 1, 0xF7, jpegUnsupported},
        {"12-bit samples", 0xC0, 4, 12, jpegUnsupported},
        {"zero height (DNL)", 0xC0, 6, 0, jpegUnsupported},  // high byte is 0 already
        {"four components", 0xC0, 9, 4, jpegUnsupported},
        {"two components", 0xC0, 9, 2, jpegUnsupported},
        {"sampling factor 3", 0xC0, 11, 0x32, jpegUnsupported},
        {"sampling factor 0", 0xC0, 11, 0x02, jpegSyntaxError},
        {"quantisation table 4", 0xC0, 12, 4, jpegSyntaxError},
        {"frame segment too short", 0xC0, 3, 14, jpegSyntaxError},
        {"segment longer than file", 0xC0, 2, 0xFF, jpegSyntaxError},
        {"segment without 0xFF", 0xC0, 0, 0x00, jpegSyntaxError},
        {"Huffman class bit 0x20", 0xC4, 4, 0x20, jpegSyntaxError},
        {"Huffman table index 2", 0xC4, 4, 0x02, jpegUnsupported},
        {"Huffman code lengths overflow", 0xC4, 5, 3, jpegSyntaxError},
        {"16-bit quantisation table", 0xDB, 4, 0x10, jpegSyntaxError},
        {"scan with one component", 0xDA, 4, 1, jpegUnsupported},
        {"scan names another component", 0xDA, 5, 9, jpegSyntaxError},
        {"scan selects DC table 2", 0xDA, 6, 0x20, jpegSyntaxError},
        {"scan selects AC table 2", 0xDA, 6, 0x02, jpegSyntaxError},
        {"spectral selection from 1", 0xDA, 11, 1, jpegUnsupported},
        {"spectral selection to 62", 0xDA, 12, 62, jpegUnsupported},
        {"successive approximation", 0xDA, 13, 0x10, jpegUnsupported},
    };
    // Each targeted segment must exist, or the change would land in the wrong place.
    for (const Forgery& f : forgeries) {
        std::vector<uint8_t> b = base;
        size_t at = segmentOffset(b, f.marker);
        ASSERT_NE(at, std::string::npos) << f.what;
        b[at + f.offset] = f.value;
        EXPECT_EQ(decodeResult(b), f.expected) << f.what;
    }
}

// Setting frame bytes 5 to 8 to 0xFF gives 65535 x 65535. Zeroing 7 and 8 gives width 0. Writing
// FF C4 200 bytes past the scan header puts a Huffman marker among the coded data.
TEST(JpegDecoder, RefusesWhatIsNotABaselineImage) {
    const std::vector<uint8_t> good = readFile(dataPath("video-001.q50.420.jpeg"));
    size_t sos = segmentOffset(good, 0xDA);
    // Returns the first n bytes of the good file.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    std::vector<uint8_t> huge = good;
    size_t sof = segmentOffset(huge, 0xC0);
    for (int i = 5; i <= 8; ++i) huge[sof + i] = 0xFF;  // 65535 x 65535
    std::vector<uint8_t> noWidth = good;
    noWidth[sof + 7] = noWidth[sof + 8] = 0;
    std::vector<uint8_t> markerInData = good;
    markerInData[sos + 200] = 0xFF;
    markerInData[sos + 201] = 0xC4;

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
    } cases[] = {
        {"empty", {}, jpegNotJpeg},
        {"one byte", {0xFF}, jpegNotJpeg},
        {"PNG", readFile(dataPath("video-001.png")), jpegNotJpeg},
        {"start of image only", cut(2), jpegSyntaxError},
        {"cut inside a table", cut(30), jpegSyntaxError},
        {"cut inside the scan", cut(sos + (good.size() - sos) / 2), jpegSyntaxError},
        {"no image after EXIF", readFile(dataPath("exif-only-stub_IMG_0001.jpg")), jpegSyntaxError},
        {"progressive", readFile(dataPath("video-001.q50.420.progressive.jpeg")), jpegUnsupported},
        {"65535 x 65535", huge, jpegUnsupported},
        {"width 0", noWidth, jpegSyntaxError},
        {"marker inside the scan", markerInData, jpegSyntaxError},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeResult(c.bytes), c.expected) << c.what;
}

// One copy drops the final two bytes, the end-of-image marker. The other adds bytes after it, a
// progressive frame marker among them. Both must decode to the full file's pixels.
TEST(JpegDecoder, DataEndsWithoutEndOfImageOrBeforeIt) {
    // The scan is complete without its end-of-image marker, and nothing after the
    // scan is read.
    const std::vector<uint8_t> good = readFile(dataPath("video-001.q50.444.jpeg"));
    Image reference = decodeOurs(good);
    std::vector<uint8_t> noEnd(good.begin(), good.end() - 2);
    std::vector<uint8_t> trailing = good;
    trailing.insert(trailing.end(), {0x00, 0x13, 0xFF, 0xC2, 0x00});
    for (const auto& bytes : {noEnd, trailing}) {
        int result = -1;
        Image img = decodeOurs(bytes, &result);
        EXPECT_EQ(result, jpegOk);
        EXPECT_EQ(img.pixels, reference.pixels);
    }
}

// The limit is inclusive: 150*103 = 15450 pixels pass, and 15449 refuses the frame.
TEST(JpegDecoder, PixelLimitRefusesLargeFrames) {
    const std::vector<uint8_t> b = readFile(dataPath("video-001.q50.420.jpeg"));
    auto d = std::make_unique<JpegDecoder>();
    d->maxPixels = 150 * 103 - 1;
    EXPECT_EQ(d->decode(b.data(), b.size()), jpegUnsupported);
    d->maxPixels = 150 * 103;
    EXPECT_EQ(d->decode(b.data(), b.size()), jpegOk);
}

// Arithmetic and progressive encodings are refused. A file with restart markers every two MCU rows
// must decode cleanly before one of its markers is altered.
TEST_F(JpegEncoderVariants, RefusesArithmeticCodingAndDamagedRestarts) {
    int result = -1;
    decodeOurs(readFile(cjpeg(dir + "/photo.ppm", "-arithmetic", dir + "/arith.jpg")), &result);
    EXPECT_EQ(result, jpegUnsupported);
    decodeOurs(readFile(cjpeg(dir + "/photo.ppm", "-progressive", dir + "/prog.jpg")), &result);
    EXPECT_EQ(result, jpegUnsupported);

    std::vector<uint8_t> b =
        readFile(cjpeg(dir + "/photo.ppm", "-sample 2x2 -restart 2B", dir + "/rst.jpg"));
    decodeOurs(b, &result);
    ASSERT_EQ(result, jpegOk);
    // The markers must count 0..7 in turn; change the third one.
    size_t seen = 0;
    // Restart markers are 0xFF followed by 0xD0 to 0xD7, cycling in order. The third one found
    // must be 0xD2, and 0xD5 breaks the sequence.
    for (size_t i = segmentOffset(b, 0xDA); i + 1 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7 && ++seen == 3) {
            EXPECT_EQ(b[i + 1], 0xD2);
            b[i + 1] = 0xD5;
            break;
        }
    }
    ASSERT_EQ(seen, 3u);
    decodeOurs(b, &result);
    EXPECT_EQ(result, jpegSyntaxError);
}

// The counters are static so the lambdas need no captures.
TEST(JpegDecoder, ReleasesThroughItsAllocatorAndSurvivesFailingOnes) {
    static int live = 0, calls = 0, failAt = -1;
    auto alloc = [](size_t n) -> void* {
        // Every request counts in calls, the refused one included, but only granted ones count as
        // live.
        if (calls++ == failAt) return nullptr;
        ++live;
        return std::malloc(n);
    };
    auto release = [](void* p) {
        --live;
        std::free(p);
    };
    const std::vector<uint8_t> b = readFile(dataPath("video-001.q50.420.jpeg"));
    auto d = std::make_unique<JpegDecoder>();
    d->allocFn = alloc;
    d->releaseFn = release;
    ASSERT_EQ(d->decode(b.data(), b.size()), jpegOk);
    // The number of allocations a successful decode makes. Each one of them is then made to fail
    // in turn.
    int total = calls;
    EXPECT_GT(live, 0);
    // release() must hand every block back, bringing the live count to zero.
    d->release();
    EXPECT_EQ(live, 0);
    // Every allocation the decode makes, failed in turn: out of memory, nothing kept.
    for (failAt = 0; failAt < total; ++failAt) {
        // Resetting calls makes failAt index this decode's allocations. Each failure must give
        // out-of-memory, keep no block and leave rgb null.
        calls = 0;
        EXPECT_EQ(d->decode(b.data(), b.size()), jpegOutOfMemory) << "allocation " << failAt;
        EXPECT_EQ(live, 0);
        EXPECT_EQ(d->rgb, nullptr);
    }
}

namespace {

// Rows for decodeRgba four bytes longer than the pixels, the extra bytes set to a guard
// value that must survive the decode.
struct GuardedRows final : JpegRgbaTarget {
    // Fills the whole buffer, so any byte a decode does not write keeps this value.
    static constexpr uint8_t kGuard = 0xA5;
    std::vector<uint8_t> bytes;
    size_t stride = 0;
    bool asked = false;
    // Each row gets four extra bytes beyond width*4; rowBytes tells the decoder that stride.
    uint8_t* rows(unsigned width, unsigned height, size_t& rowBytes) override {
        asked = true;
        stride = rowBytes = size_t(width) * 4 + 4;
        bytes.assign(stride * height, kGuard);
        return bytes.data();
    }
};

}  // namespace

// With recycleBlocks set, one decoder works through images of changing size and sampling. Each
// must give the same result code and pixels as a fresh decode, including the refused progressive
// file, which is skipped after its code is checked.
TEST(JpegDecoder, RecyclingDecoderGivesEachImageOfASequenceAsAFreshOneDoes) {
    static int live = 0, calls = 0;
    auto alloc = [](size_t n) -> void* {
        ++calls;
        ++live;
        return std::malloc(n);
    };
    auto release = [](void* p) {
        --live;
        std::free(p);
    };
    auto d = std::make_unique<JpegDecoder>();
    d->allocFn = alloc;
    d->releaseFn = release;
    d->recycleBlocks = true;
    // Sizes and samplings change from one image to the next, with a grey image and a
    // refused one in between; kept blocks of every size get handed out again.
    const char* names[] = {"leuven_crop.jpg",
                           "video-001.q50.420.jpeg",
                           "video-005.gray.q50.2x2.jpeg",
                           "video-001.q50.444.jpeg",
                           "video-001.q50.420.progressive.jpeg",
                           "video-001.q50.411.jpeg",
                           "leuven_crop.jpg",
                           "video-001.221212.jpeg"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> b = readFile(dataPath(name));
        int fresh = -1;
        const Image want = decodeOurs(b, &fresh);
        ASSERT_EQ(d->decode(b.data(), b.size()), fresh);
        if (fresh != jpegOk) continue;
        // Colour pixels are read from rgb and one-component pixels from grey().
        const uint8_t* got = want.channels == 3 ? d->rgb : d->grey();
        ASSERT_EQ(std::memcmp(got, want.pixels.data(), want.pixels.size()), 0);

        GuardedRows rows;
        // The alpha value 77 must reach every texel. Rows are asked for only when the image has
        // colour.
        ASSERT_EQ(d->decodeRgba(b.data(), b.size(), rows, 77), jpegOk);
        EXPECT_EQ(rows.asked, want.channels == 3);
        if (want.channels == 1) {
            EXPECT_EQ(std::memcmp(d->grey(), want.pixels.data(), want.pixels.size()), 0);
            continue;
        }
        // After an RGBA decode of a colour image, rgb is null: the pixels live in the target's
        // rows.
        EXPECT_EQ(d->rgb, nullptr);
        for (unsigned y = 0; y < want.height; ++y) {
            const uint8_t* row = rows.bytes.data() + y * rows.stride;
            for (unsigned x = 0; x < want.width; ++x) {
                const uint8_t* w = want.pixels.data() + (size_t(y) * want.width + x) * 3;
                ASSERT_EQ(std::memcmp(row + 4 * x, w, 3), 0) << x << "," << y;
                ASSERT_EQ(row[4 * x + 3], 77);
            }
            // The four bytes past each row's pixels must still hold the guard.
            for (size_t i = size_t(want.width) * 4; i < rows.stride; ++i)
                ASSERT_EQ(row[i], GuardedRows::kGuard);
        }
    }
    // The same image again takes nothing new from the allocator.
    const std::vector<uint8_t> b = readFile(dataPath("video-001.q50.420.jpeg"));
    // The first decode may take new blocks. An identical second decode must be served wholly from
    // kept blocks, making no allocator call. release() then returns everything.
    ASSERT_EQ(d->decode(b.data(), b.size()), jpegOk);
    calls = 0;
    ASSERT_EQ(d->decode(b.data(), b.size()), jpegOk);
    EXPECT_EQ(calls, 0);
    EXPECT_GT(d->keptBytes(), 0u);
    d->release();
    EXPECT_EQ(live, 0);
    EXPECT_EQ(d->keptBytes(), 0u);
}
