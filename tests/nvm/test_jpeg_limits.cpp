// Size bombs: a frame header may claim up to the pixel limit, but a scan whose data
// cannot hold that many blocks is refused before any plane is allocated, and bytes after
// the end marker are no data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "jpeg/JpegDecoder.h"
#include "support/ForgedJpeg.h"

namespace {

size_t g_allocated = 0;

void* countingAlloc(size_t bytes) {
    g_allocated += bytes;
    return std::malloc(bytes);
}

// Result and bytes allocated for one decode.
std::pair<int, size_t> decodeCounting(const std::vector<uint8_t>& bytes) {
    auto d = std::make_unique<JpegDecoder>();
    d->allocFn = countingAlloc;
    g_allocated = 0;
    const int result = d->decode(bytes.data(), bytes.size());
    return {result, g_allocated};
}

TEST(JpegLimits, AFrameItsDataCannotHoldIsRefusedBeforeAllocating) {
    // 11585 x 11585 is just within the pixel limit: 1449^2 blocks per component, which
    // need at least 3 * 1449^2 * 2 bits = 1.6 MB of data.
    ASSERT_LE(uint64_t(11585) * 11585, JpegDecoder::kDefaultMaxPixels);
    const std::vector<uint8_t> bomb = forged::forgedJpeg(11585, 0, 0);
    EXPECT_EQ(bomb.size(), 152u);
    for (const auto& bytes :
         {bomb, forged::forgedJpeg(11585, 0, 4 << 20), forged::forgedJpeg(11585, 4096, 0)}) {
        auto [result, allocated] = decodeCounting(bytes);
        EXPECT_EQ(result, jpegSyntaxError);
        EXPECT_EQ(allocated, 0u) << "nothing allocated for a frame the data cannot hold";
    }
}

TEST(JpegLimits, DataThatCanHoldTheFrameDecodes) {
    // 64 x 64 pixels: 3 * 64 blocks, two bits each, 48 bytes.
    auto [result, allocated] = decodeCounting(forged::forgedJpeg(64, 48, 0));
    EXPECT_EQ(result, jpegOk);
    EXPECT_GT(allocated, 0u);
    EXPECT_EQ(decodeCounting(forged::forgedJpeg(64, 47, 100)).first, jpegSyntaxError)
        << "one byte short, whatever follows the end marker";
}

}  // namespace
