// Any bytes through the JPEG decoder: it must return a result code, never touch memory
// it does not own, and leave consistent output on success. A second decoder that keeps
// its blocks from input to input decodes the same bytes into RGBA rows of exactly the
// asked size and must agree with the first, result and pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg/JpegDecoder.h"

namespace {

struct ExactRows final : JpegRgbaTarget {
    std::vector<uint8_t> bytes;
    uint8_t* rows(unsigned width, unsigned height, size_t& rowBytes) override {
        rowBytes = size_t(width) * 4;
        bytes.assign(rowBytes * height, 0);
        return bytes.data();
    }
};

void checkRgbaAgrees(const JpegDecoder& decoder, const uint8_t* data, size_t size, int result) {
    static auto* recycling = [] {
        auto* d = new JpegDecoder;
        d->recycleBlocks = true;
        return d;
    }();
    ExactRows rows;
    if (recycling->decodeRgba(data, size, rows, 200) != result) std::abort();
    if (result != jpegOk || decoder.componentCount != 3) return;
    const size_t n = size_t(decoder.width) * decoder.height;
    if (rows.bytes.size() != 4 * n) std::abort();
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&rows.bytes[4 * i], decoder.rgb + 3 * i, 3) != 0 ||
            rows.bytes[4 * i + 3] != 200)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both decoders keep the real pixel limit: a frame is only allocated once its scan's
    // data can hold it, so forged frame sizes cost no more than the input's own size.
    static auto* decoder = new JpegDecoder;
    int result = decoder->decode(data, size);
    if (result == jpegOk) {
        size_t n = size_t(decoder->width) * decoder->height;
        const uint8_t* out = decoder->componentCount == 3 ? decoder->rgb : decoder->grey();
        if (decoder->componentCount == 3) n *= 3;
        unsigned sum = 0;
        for (size_t i = 0; i < n; ++i) sum += out[i];  // every output byte is readable
        if (sum == 1u) std::abort();                   // keeps the loop from being dropped
    } else if (result != jpegNotJpeg && result != jpegUnsupported && result != jpegOutOfMemory &&
               result != jpegSyntaxError) {
        std::abort();
    }
    checkRgbaAgrees(*decoder, data, size, result);
    decoder->release();
    return 0;
}
