#include "jpeg/JpegColor.h"

#include <cstring>

#include "jpeg/JpegSimd.h"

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

// The conversion in 16-bit lanes gives exactly convertRun's bytes: 256 * Y is a multiple
// of 256, so (256 Y + 359 v + 128) >> 8 = Y + v + ((103 v + 128) >> 8), and likewise
// G = Y - v + ((73 v - 88 u + 128) >> 8) and B = Y + u + ((198 u + 128) >> 8); every
// product and sum stays within 16 bits, and the saturating pack clamps as clampByte.
struct Rgb16 {
    __m256i r, g, b;
};

__attribute__((target("avx2"))) inline __m256i widen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// (x + 128) >> 8 in each lane.
__attribute__((target("avx2"))) inline __m256i roundShift(__m256i x) {
    return _mm256_srai_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), 8);
}

__attribute__((target("avx2"))) inline Rgb16 convert16(const uint8_t* y, const uint8_t* cb,
                                                       const uint8_t* cr) {
    const __m256i centre = _mm256_set1_epi16(128);
    __m256i l = widen(y);
    __m256i u = _mm256_sub_epi16(widen(cb), centre);
    __m256i v = _mm256_sub_epi16(widen(cr), centre);
    __m256i rMix = _mm256_mullo_epi16(v, _mm256_set1_epi16(103));
    __m256i gMix = _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(73)),
                                    _mm256_mullo_epi16(u, _mm256_set1_epi16(-88)));
    __m256i bMix = _mm256_mullo_epi16(u, _mm256_set1_epi16(198));
    Rgb16 out;
    out.r = _mm256_add_epi16(_mm256_add_epi16(l, v), roundShift(rMix));
    out.g = _mm256_add_epi16(_mm256_sub_epi16(l, v), roundShift(gMix));
    out.b = _mm256_add_epi16(_mm256_add_epi16(l, u), roundShift(bMix));
    return out;
}

// Sixteen pixels as R, G, B, fill words: pixels 0-7 in *first, 8-15 in *second.
__attribute__((target("avx2"))) inline void words16(const Rgb16& c, __m256i fill, __m256i* first,
                                                    __m256i* second) {
    // Per 128-bit half: eight R bytes then eight G bytes, becoming R G pairs.
    const __m256i pairs = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                           0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    __m256i rg = _mm256_shuffle_epi8(_mm256_packus_epi16(c.r, c.g), pairs);
    __m256i bf = _mm256_shuffle_epi8(_mm256_packus_epi16(c.b, fill), pairs);
    __m256i low = _mm256_unpacklo_epi16(rg, bf);   // pixels 0-3 | 8-11
    __m256i high = _mm256_unpackhi_epi16(rg, bf);  // pixels 4-7 | 12-15
    *first = _mm256_permute2x128_si256(low, high, 0x20);
    *second = _mm256_permute2x128_si256(low, high, 0x31);
}

// Eight words as 24 bytes; the two stores reach 28 bytes ahead.
__attribute__((target("avx2"))) inline void storeThreeBytes(__m256i words, uint8_t* out) {
    const __m256i drop =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m256i v = _mm256_shuffle_epi8(words, drop);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(v, 1));
}

// Sixteen pixels at a time while the stores, which reach four bytes past the last pixel
// they write, stay inside the n pixels; returns how many pixels it wrote.
__attribute__((target("avx2"))) unsigned rgbAvx2(const uint8_t* y, const uint8_t* cb,
                                                 const uint8_t* cr, unsigned n, uint8_t* rgb) {
    unsigned x = 0;
    for (; x + 18 <= n; x += 16) {
        __m256i first, second;
        words16(convert16(y + x, cb + x, cr + x), _mm256_setzero_si256(), &first, &second);
        storeThreeBytes(first, rgb + 3 * size_t(x));
        storeThreeBytes(second, rgb + 3 * size_t(x) + 24);
    }
    return x;
}

__attribute__((target("avx2"))) unsigned rgbaAvx2(const uint8_t* y, const uint8_t* cb,
                                                  const uint8_t* cr, unsigned n, uint8_t alpha,
                                                  uint8_t* rgba) {
    const __m256i fill = _mm256_set1_epi16(alpha);
    unsigned x = 0;
    for (; x + 16 <= n; x += 16) {
        __m256i first, second;
        words16(convert16(y + x, cb + x, cr + x), fill, &first, &second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * size_t(x)), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * size_t(x) + 32), second);
    }
    return x;
}

#endif

unsigned rgbFast(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned n, uint8_t* rgb) {
#if VELMO_AVX2_PATH
    if (jpegAvx2Enabled()) return rgbAvx2(y, cb, cr, n, rgb);
#endif
    (void)y, (void)cb, (void)cr, (void)n, (void)rgb;
    return 0;
}

unsigned rgbaFast(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned n, uint8_t alpha,
                  uint8_t* rgba) {
#if VELMO_AVX2_PATH
    if (jpegAvx2Enabled()) return rgbaAvx2(y, cb, cr, n, alpha, rgba);
#endif
    (void)y, (void)cb, (void)cr, (void)n, (void)alpha, (void)rgba;
    return 0;
}

}  // namespace

// The portable path, and the vector path's last few pixels.
void jpegYccToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned width,
                     uint8_t* rgb) {
    unsigned done = rgbFast(y, cb, cr, width, rgb);
    y += done, cb += done, cr += done, rgb += 3 * size_t(done), width -= done;
    uint32_t words[kRun];
    for (unsigned x0 = 0; x0 < width; x0 += kRun) {
        unsigned n = width - x0 < kRun ? width - x0 : kRun;
        convertRun(y + x0, cb + x0, cr + x0, n, 0, words);
        uint8_t* out = rgb + size_t(x0) * 3;
        // Four-byte stores that overlap by one; the row's last pixel goes byte by byte
        // so nothing is written past its end.
        bool rowEnd = x0 + n == width;
        unsigned whole = rowEnd ? n - 1 : n;
        for (unsigned i = 0; i < whole; ++i) std::memcpy(out + 3 * i, &words[i], 4);
        if (rowEnd) {
            uint32_t w = words[n - 1];
            uint8_t* p = out + 3 * (n - 1);
            p[0] = uint8_t(w), p[1] = uint8_t(w >> 8), p[2] = uint8_t(w >> 16);
        }
    }
}

void jpegYccToRgbaRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned width,
                      uint8_t alpha, uint8_t* rgba) {
    unsigned done = rgbaFast(y, cb, cr, width, alpha, rgba);
    y += done, cb += done, cr += done, rgba += 4 * size_t(done), width -= done;
    uint32_t words[kRun];
    for (unsigned x0 = 0; x0 < width; x0 += kRun) {
        unsigned n = width - x0 < kRun ? width - x0 : kRun;
        convertRun(y + x0, cb + x0, cr + x0, n, uint32_t(alpha) << 24, words);
        std::memcpy(rgba + size_t(x0) * 4, words, size_t(n) * 4);
    }
}
