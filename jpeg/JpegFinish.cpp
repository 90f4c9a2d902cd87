// After the scan: subsampled planes are enlarged to the image size and the three
// components turned into RGB (or RGBA for a target); a grey image is packed into a
// compact plane.
#include <cstring>

#include "jpeg/JpegColor.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegResample.h"

namespace {
inline unsigned ceilDiv(uint64_t a, uint64_t b) { return unsigned((a + b - 1) / b); }
}  // namespace

// Enlarges the plane to the image size, except that a last doubling down with nothing
// after it is left to the colour conversion, which makes those rows one at a time
// (*lastDown set), instead of writing and reading back a whole plane.
int JpegDecoder::enlarge(JpegComponent& c, bool* lastDown) {
    *lastDown = false;
    unsigned h = c.h, v = c.v;
    while (h < hMax || v < vMax) {
        if (h < hMax) {
            h *= 2;
            unsigned w = ceilDiv(uint64_t(width) * h, hMax);
            auto* dst = static_cast<uint8_t*>(allocate(size_t(w) * c.height));
            if (!dst) return jpegOutOfMemory;
            jpegDoubleAcross(c.plane, c.stride, c.width, c.height, dst, w, w);
            freeBlock(c.plane);
            c.plane = dst;
            c.width = c.stride = w;
        }
        if (v < vMax) {
            if (h == hMax && 2 * v == vMax) {
                *lastDown = true;
                break;
            }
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

// Row y of a component at image size: straight from its plane, or doubled down now.
const uint8_t* JpegDecoder::imageRow(const JpegComponent& c, bool lastDown, unsigned y,
                                     uint8_t* scratch) const {
    if (!lastDown) return c.plane + size_t(y) * c.stride;
    jpegDoubleDownRow(c.plane, c.stride, c.height, c.width, y, scratch);
    return scratch;
}

int JpegDecoder::finishImage() {
    if (componentCount == 1) {
        JpegComponent& c = comps[0];
        for (unsigned y = 1; y < height; ++y)
            std::memmove(c.plane + size_t(y) * width, c.plane + size_t(y) * c.stride, width);
        c.stride = width;
        c.rows = height;
        return jpegOk;
    }
    bool lastDown[3];
    for (unsigned i = 0; i < 3; ++i) {
        int r = enlarge(comps[i], &lastDown[i]);
        if (r != jpegOk) return r;
    }
    auto* scratch = static_cast<uint8_t*>(allocate(size_t(width) * 3));
    if (!scratch) return jpegOutOfMemory;
    int r = convertColour(lastDown, scratch);
    freeBlock(scratch);
    return r;
}

// Into rgb, or as RGBA into the rows of the target, asked for them only now that
// nothing can fail any more but the target itself.
int JpegDecoder::convertColour(const bool* lastDown, uint8_t* scratch) {
    uint8_t* out = rgb;
    size_t rowBytes = size_t(width) * 3;
    if (rgbaTarget_) {
        out = rgbaTarget_->rows(width, height, rowBytes);
        if (!out || rowBytes < size_t(width) * 4) return jpegOutOfMemory;
    }
    for (unsigned row = 0; row < height; ++row) {
        const uint8_t* y = imageRow(comps[0], lastDown[0], row, scratch);
        const uint8_t* cb = imageRow(comps[1], lastDown[1], row, scratch + width);
        const uint8_t* cr = imageRow(comps[2], lastDown[2], row, scratch + 2 * size_t(width));
        uint8_t* line = out + size_t(row) * rowBytes;
        if (rgbaTarget_) jpegYccToRgbaRow(y, cb, cr, width, rgbaAlpha_, line);
        else jpegYccToRgbRow(y, cb, cr, width, line);
    }
    return jpegOk;
}
