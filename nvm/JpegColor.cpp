#include "nvm/JpegColor.h"

#include <cstring>

#include "nvm/JpegSimd.h"

#if VELMO_AVX2_PATH
#include <immintrin.h>
#endif

namespace {

inline uint32_t clampByte(int v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Words are stored as they lie in memory, which gives R, G, B (, A) in that order only
// on a little-endian processor.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "pixel words assume little-endian byte order");

constexpr unsigned kRun = 256;

// A run of pixels as 32-bit words R | G << 8 | B << 16 | fill: a loop the compiler
// vectorises.
VELMO_SIMD_CLONES
void convertRun(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned n, uint32_t fill,
                uint32_t* words) {
    for (unsigned x = 0; x < n; ++x) {
        int l = 256 * y[x] + 128;
        int u = cb[x] - 128, v = cr[x] - 128;
        uint32_t r = clampByte((l + 359 * v) >> 8);
        uint32_t g = clampByte((l - 88 * u - 183 * v) >> 8);
        uint32_t b = clampByte((l + 454 * u) >> 8);
        words[x] = r | g << 8 | b << 16 | fill;
    }
}

#if VELMO_AVX2_PATH

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// Packs groups of eight words into 24 bytes while the stores, which reach 28 bytes
// ahead, stay inside the n pixels; returns how many pixels it wrote.
__attribute__((target("avx2"))) unsigned packWordsAvx2(const uint32_t* words, unsigned n,
                                                       uint8_t* out) {
    const __m256i drop =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    unsigned i = 0;
    for (; i + 10 <= n; i += 8) {
        __m256i v = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)), drop);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 12),
                         _mm256_extracti128_si256(v, 1));
    }
    return i;
}

#endif

unsigned packWordsFast(const uint32_t* words, unsigned n, uint8_t* out) {
#if VELMO_AVX2_PATH
    if (kHaveAvx2) return packWordsAvx2(words, n, out);
#endif
    (void)words, (void)n, (void)out;
    return 0;
}

}  // namespace

void jpegYccToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned width,
                     uint8_t* rgb) {
    uint32_t words[kRun];
    for (unsigned x0 = 0; x0 < width; x0 += kRun) {
        unsigned n = width - x0 < kRun ? width - x0 : kRun;
        convertRun(y + x0, cb + x0, cr + x0, n, 0, words);
        uint8_t* out = rgb + size_t(x0) * 3;
        // Four-byte stores that overlap by one; the row's last pixel goes byte by byte
        // so nothing is written past its end.
        bool rowEnd = x0 + n == width;
        unsigned whole = rowEnd ? n - 1 : n;
        for (unsigned i = packWordsFast(words, whole, out); i < whole; ++i)
            std::memcpy(out + 3 * i, &words[i], 4);
        if (rowEnd) {
            uint32_t w = words[n - 1];
            uint8_t* p = out + 3 * (n - 1);
            p[0] = uint8_t(w), p[1] = uint8_t(w >> 8), p[2] = uint8_t(w >> 16);
        }
    }
}

void jpegYccToRgbaRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned width,
                      uint8_t alpha, uint8_t* rgba) {
    uint32_t words[kRun];
    for (unsigned x0 = 0; x0 < width; x0 += kRun) {
        unsigned n = width - x0 < kRun ? width - x0 : kRun;
        convertRun(y + x0, cb + x0, cr + x0, n, uint32_t(alpha) << 24, words);
        std::memcpy(rgba + size_t(x0) * 4, words, size_t(n) * 4);
    }
}
