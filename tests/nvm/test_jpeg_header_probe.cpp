// The frame-header probe against the full decoder on real files (baseline, progressive,
// every sampling, EXIF in front), and on forged byte sequences that must end in a
// clear no rather than a wrong size or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jpeg/JpegDecoder.h"
#include "nvm/JpegHeaderProbe.h"

namespace {

const std::string kJpegData = VELMO_TEST_DATA "/jpeg/";

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool probeBytes(const std::vector<uint8_t>& bytes, JpegFrameSize& size) {
    return probeJpegSize(bytes.data(), bytes.size(), size);
}

struct DecodedSize final : JpegRgbaTarget {
    uint8_t* rows(unsigned width, unsigned height, size_t& rowBytes) override {
        pixels.resize(size_t(width) * height * 4);
        rowBytes = size_t(width) * 4;
        return pixels.data();
    }
    std::vector<uint8_t> pixels;
};

TEST(JpegHeaderProbe, AgreesWithTheDecoderOnRealFiles) {
    int decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kJpegData)) {
        const std::string path = entry.path().string();
        const std::string ext = entry.path().extension().string();
        if (ext != ".jpg" && ext != ".jpeg") continue;
        const std::vector<uint8_t> bytes = bytesOf(path);
        JpegDecoder decoder;
        DecodedSize target;
        JpegFrameSize fromFile, fromBytes;
        const bool probed = probeJpegSize(path.c_str(), fromFile);
        EXPECT_EQ(probed, probeBytes(bytes, fromBytes)) << path;
        if (decoder.decodeRgba(bytes.data(), bytes.size(), target, 200) == jpegOk) {
            ++decoded;
            ASSERT_TRUE(probed) << path;
            EXPECT_EQ(fromFile.width, decoder.width) << path;
            EXPECT_EQ(fromFile.height, decoder.height) << path;
        }
        if (path.find("video-001") != std::string::npos) {  // progressive ones too
            EXPECT_TRUE(probed) << path;
            EXPECT_EQ(fromFile.width, 150u) << path;
            EXPECT_EQ(fromFile.height, 103u) << path;
        }
    }
    EXPECT_GE(decoded, 8);
    JpegFrameSize size;
    EXPECT_FALSE(probeJpegSize((kJpegData + "exif-only-stub_IMG_0001.jpg").c_str(), size));
    EXPECT_TRUE(probeJpegSize((kJpegData + "leuven_crop.jpg").c_str(), size));
    EXPECT_EQ(size.width, 237u);
    EXPECT_FALSE(probeJpegSize((kJpegData + "video-001.png").c_str(), size));
    EXPECT_FALSE(probeJpegSize((kJpegData + "no-such-file.jpg").c_str(), size));
    EXPECT_FALSE(probeJpegSize(kJpegData.c_str(), size));  // a folder
}

// A camera photograph starts with large EXIF blocks (thumbnails included) before its
// frame header: they are skipped by their lengths.
TEST(JpegHeaderProbe, SkipsSegmentsFillBytesAndLoneMarkers) {
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF};
    bytes.resize(bytes.size() + 0xFFFD, 0xD8);  // an APP1 of 65533 bytes of 0xD8 (SOI)
    const std::vector<uint8_t> tail = {0xFF, 0xFF, 0xFF, 0xD0,              // fill bytes, RST0
                                       0xFF, 0xC4, 0x00, 0x04, 0xC0, 0xC0,  // DHT, not a frame
                                       0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x08, 0x50,
                                       0x0B, 0x10, 0x01, 0x01, 0x11, 0x00};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    JpegFrameSize size;
    ASSERT_TRUE(probeBytes(bytes, size));
    EXPECT_EQ(size.width, 2832u);   // 0x0B10
    EXPECT_EQ(size.height, 2128u);  // 0x0850
}

TEST(JpegHeaderProbe, RefusesWhatHasNoUsableFrameHeader) {
    const std::vector<std::vector<uint8_t>> refused = {
        {},
        {0xFF},
        {0x89, 0x50, 0x4E, 0x47},                                            // PNG
        {0xFF, 0xD8, 0xFF, 0xD9},                                            // SOI EOI
        {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xC0},                    // scan first
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01},                                // length below 2
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x00},                          // segment cut short
        {0xFF, 0xD8, 0x00, 0xC0},                                            // no marker there
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x01, 0x00},  // height 0
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x01, 0x00, 0x00, 0x00},  // width 0
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x01},                    // cut in the frame
    };
    for (const std::vector<uint8_t>& bytes : refused) {
        JpegFrameSize size{7, 9};
        EXPECT_FALSE(probeBytes(bytes, size)) << bytes.size();
        EXPECT_EQ(size.width, 7u);  // untouched
    }
}

}  // namespace
