// Any bytes through the JPEG decoder: it must return a result code, never touch memory
// it does not own, and leave consistent output on success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "nvm/JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* decoder = new JpegDecoder;
    // Forged frames of many megapixels decode on padding bits for seconds; the size
    // limit itself is tested elsewhere.
    decoder->maxPixels = 1 << 20;
    int result = decoder->decode(data, size);
    if (result == jpegOk) {
        size_t n = size_t(decoder->width) * decoder->height;
        const uint8_t* out = decoder->componentCount == 3 ? decoder->rgb : decoder->grey();
        if (decoder->componentCount == 3) n *= 3;
        unsigned sum = 0;
        for (size_t i = 0; i < n; ++i) sum += out[i];  // every output byte is readable
        if (sum == 1u) std::abort();                    // keeps the loop from being dropped
    } else if (result != jpegNotJpeg && result != jpegUnsupported && result != jpegOutOfMemory &&
               result != jpegSyntaxError) {
        std::abort();
    }
    decoder->release();
    return 0;
}
