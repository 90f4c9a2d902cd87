#include "nvm/JpegColor.h"

namespace {
inline uint8_t clampByte(int v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}
}  // namespace

void jpegYccToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned width, uint8_t* rgb)
{
    for (unsigned x = 0; x < width; ++x) {
        int l = 256 * y[x] + 128;
        int u = cb[x] - 128, v = cr[x] - 128;
        rgb[3 * x + 0] = clampByte((l + 359 * v) >> 8);
        rgb[3 * x + 1] = clampByte((l - 88 * u - 183 * v) >> 8);
        rgb[3 * x + 2] = clampByte((l + 454 * u) >> 8);
    }
}
