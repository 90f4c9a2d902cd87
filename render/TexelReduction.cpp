#include "render/TexelReduction.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kTexelBytes = 4;

// Row r keeps texels 0, step, 2 step, ... (m of them) and moves to offset r * m; since
// the destination never lies past the source, a forward walk never reads a texel it
// has already overwritten.
void skipColumns(uint8_t* texels, unsigned width, unsigned height, unsigned m) {
    const unsigned step = width / m;
    for (size_t row = 0; row < height; ++row) {
        const uint8_t* source = texels + row * width * kTexelBytes;
        uint8_t* target = texels + row * m * kTexelBytes;
        for (size_t i = 0; i < m; ++i) {
            std::memmove(target + i * kTexelBytes, source + i * step * kTexelBytes, kTexelBytes);
        }
    }
}

void skipRows(uint8_t* texels, unsigned width, unsigned height, unsigned m) {
    const unsigned step = height / m;
    const size_t rowBytes = width * kTexelBytes;
    for (size_t row = 1; row < m; ++row) {
        std::memmove(texels + row * rowBytes, texels + row * step * rowBytes, rowBytes);
    }
}

}  // namespace

void reduceTexelsToLimit(uint8_t* texels, unsigned& width, unsigned& height, unsigned limit) {
    if (limit == 0 || texels == nullptr) return;
    if (width > limit) {
        skipColumns(texels, width, height, limit);
        width = limit;
    }
    if (height > limit) {
        skipRows(texels, width, height, limit);
        height = limit;
    }
}
