// After the scan: subsampled planes are enlarged to the image size and the three
// components turned into RGB; a grey image is packed into a compact plane.
#include <cstring>

#include "nvm/JpegColor.h"
#include "nvm/JpegDecoder.h"
#include "nvm/JpegResample.h"

namespace {
// Rounds up; the 64-bit product keeps width * h from overflowing.
inline unsigned ceilDiv(uint64_t a, uint64_t b)
{
    return unsigned((a + b - 1) / b);
}
}  // namespace

// Doubles the plane across, then down, until its factors reach hMax and vMax; each target size
// comes from the full image size. For example, with width 3999, h = 1 and hMax = 2, a 2000-sample
// row becomes ceil(3999 * 2 / 2) = 3999 samples, and doubleRow drops its 4000th output.
int JpegDecoder::enlarge(JpegComponent& c)
{
    unsigned h = c.h, v = c.v;
    while (h < hMax || v < vMax) {
        if (h < hMax) {
            h *= 2;
            unsigned w = ceilDiv(uint64_t(width) * h, hMax);
            auto* dst = static_cast<uint8_t*>(allocate(size_t(w) * c.height));
            if (!dst) return jpegOutOfMemory;
            jpegDoubleAcross(c.plane, c.stride, c.width, c.height, dst, w, w);
            // The old plane is freed only after the doubled copy is written from it.
            freeBlock(c.plane);
            c.plane = dst;
            c.width = c.stride = w;
        }
        if (v < vMax) {
            v *= 2;
            unsigned rows = ceilDiv(uint64_t(height) * v, vMax);
            auto* dst = static_cast<uint8_t*>(allocate(size_t(c.stride) * rows));
            if (!dst) return jpegOutOfMemory;
            jpegDoubleDown(c.plane, c.stride, c.height, c.width, dst, c.stride, rows);
            freeBlock(c.plane);
            c.plane = dst;
            c.height = rows;
        }
    }
    c.rows = c.height;
    return jpegOk;
}

int JpegDecoder::finishImage()
{
    if (componentCount == 1) {
        JpegComponent& c = comps[0];
        // Row 0 is already in place; because the stride is at least width, each destination lies
        // at or before its source, and memmove handles the overlap.
        for (unsigned y = 1; y < height; ++y)
            std::memmove(c.plane + size_t(y) * width, c.plane + size_t(y) * c.stride, width);
        c.stride = width;
        c.rows = height;
        return jpegOk;
    }
    for (unsigned i = 0; i < 3; ++i) {
        int r = enlarge(comps[i]);
        if (r != jpegOk) return r;
    }
    const JpegComponent &y = comps[0], &cb = comps[1], &cr = comps[2];
    // All three planes are full size here, so row by row they turn into rgb rows of width * 3
    // bytes.
    for (unsigned row = 0; row < height; ++row)
        jpegYccToRgbRow(y.plane + size_t(row) * y.stride, cb.plane + size_t(row) * cb.stride,
                        cr.plane + size_t(row) * cr.stride, width, rgb + size_t(row) * width * 3);
    return jpegOk;
}
