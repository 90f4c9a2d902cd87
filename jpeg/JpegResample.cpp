#include "jpeg/JpegResample.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "jpeg/JpegSimd.h"

#if VELMO_AVX2_PATH
#include <immintrin.h>
#endif

namespace {

inline uint8_t round128(int v) {
    v = (v + 64) >> 7;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The two outputs between s[i] and s[i+1] sit a quarter and three quarters of the way;
// a = s[i-1], b = s[i], c = s[i+1], d = s[i+2].
inline uint8_t nearB(int a, int b, int c, int d) {
    return round128(-9 * a + 111 * b + 29 * c - 3 * d);
}
inline uint8_t nearC(int a, int b, int c, int d) {
    return round128(-3 * a + 29 * b + 111 * c - 9 * d);
}
// The three outputs at an end, from the end sample s0 inwards (s1, s2).
inline uint8_t edge0(int s0, int s1) { return round128(139 * s0 - 11 * s1); }
inline uint8_t edge1(int s0, int s1, int s2) { return round128(104 * s0 + 27 * s1 - 3 * s2); }
inline uint8_t edge2(int s0, int s1, int s2) { return round128(28 * s0 + 109 * s1 - 9 * s2); }

// Output pairs 2i+1, 2i+2 for i in [first, first + count) as little-endian 16-bit
// words, so that the loop stores along memory and vectorises.
VELMO_SIMD_CLONES
void pairWords(const uint8_t* in, unsigned first, unsigned count, uint16_t* __restrict words) {
    const uint8_t* __restrict p = in + first - 1;
    for (size_t k = 0; k < count; ++k) {
        int a = p[k], b = p[k + 1], c = p[k + 2], d = p[k + 3];
        words[k] = uint16_t(nearB(a, b, c, d) | nearC(a, b, c, d) << 8);
    }
}

VELMO_SIMD_CLONES
void mixRows2(const uint8_t* p, const uint8_t* q, int wp, int wq, unsigned width, uint8_t* o) {
    for (unsigned x = 0; x < width; ++x) o[x] = round128(wp * p[x] + wq * q[x]);
}

VELMO_SIMD_CLONES
void mixRows3(const uint8_t* p, const uint8_t* q, const uint8_t* r, int wp, int wq, int wr,
              unsigned width, uint8_t* o) {
    for (unsigned x = 0; x < width; ++x) o[x] = round128(wp * p[x] + wq * q[x] + wr * r[x]);
}

VELMO_SIMD_CLONES
void mixRows4(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, int wa,
              int wb, int wc, int wd, unsigned width, uint8_t* o) {
    for (unsigned x = 0; x < width; ++x)
        o[x] = round128(wa * a[x] + wb * b[x] + wc * c[x] + wd * d[x]);
}

#if VELMO_AVX2_PATH

// Every weighted sum of the filter, -9a + 111b + 29c - 3d and the others, is built as
// two byte-pair products (each within 16 bits) added with saturation: a true sum above
// 32767 saturates there, and then, like any sum from 32704 up, rounds and clamps to 255
// exactly as round128 does; the smallest sum, -3060, is far from the other end.
__attribute__((target("avx2"))) inline __m256i weighPairs(__m256i ab, __m256i cd, __m256i wab,
                                                          __m256i wcd) {
    __m256i sum = _mm256_adds_epi16(_mm256_maddubs_epi16(ab, wab), _mm256_maddubs_epi16(cd, wcd));
    return _mm256_srai_epi16(_mm256_adds_epi16(sum, _mm256_set1_epi16(64)), 7);
}

__attribute__((target("avx2"))) inline __m256i byteWeights(int first, int second) {
    return _mm256_set1_epi16(
        short(uint16_t(uint8_t(int8_t(first)) | uint8_t(int8_t(second)) << 8)));
}

// 16 bytes from each of two places, interleaved: p[0] q[0] p[1] q[1] ...
__attribute__((target("avx2"))) inline __m256i interleave16(const uint8_t* p, const uint8_t* q) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return _mm256_set_m128i(_mm_unpackhi_epi8(a, b), _mm_unpacklo_epi8(a, b));
}

// The first count of doubleRow's inner pairs (outputs 2i + 1 and 2i + 2 for i from 1),
// sixteen at a time; each pair reads in[i - 1] to in[i + 2]. Returns how many it wrote.
__attribute__((target("avx2"))) unsigned pairsAvx2(const uint8_t* in, unsigned count,
                                                   uint8_t* out) {
    const __m256i nearB1 = byteWeights(-9, 111), nearB2 = byteWeights(29, -3);
    const __m256i nearC1 = byteWeights(-3, 29), nearC2 = byteWeights(111, -9);
    // Per 128-bit half: eight outputs near b, then eight near c, becoming pairs.
    const __m256i pairs = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                           0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    unsigned k = 0;
    for (; k + 16 <= count; k += 16) {
        const uint8_t* p = in + k;  // a = p[0], b = p[1], c = p[2], d = p[3] for i = k + 1
        __m256i ab = interleave16(p, p + 1), cd = interleave16(p + 2, p + 3);
        __m256i nb = weighPairs(ab, cd, nearB1, nearB2);
        __m256i nc = weighPairs(ab, cd, nearC1, nearC2);
        __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(nb, nc), pairs);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * size_t(k) + 3), bytes);
    }
    return k;
}

__attribute__((target("avx2"))) inline __m256i load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// mixRows4 32 samples at a time; returns how many samples it wrote.
__attribute__((target("avx2"))) unsigned mixRows4Avx2(const uint8_t* a, const uint8_t* b,
                                                      const uint8_t* c, const uint8_t* d, int wa,
                                                      int wb, int wc, int wd, unsigned width,
                                                      uint8_t* o) {
    const __m256i wab = byteWeights(wa, wb), wcd = byteWeights(wc, wd);
    unsigned x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i ra = load32(a + x), rb = load32(b + x), rc = load32(c + x), rd = load32(d + x);
        // Unpacking and packing both work per 128-bit half, so samples come back in order.
        __m256i low =
            weighPairs(_mm256_unpacklo_epi8(ra, rb), _mm256_unpacklo_epi8(rc, rd), wab, wcd);
        __m256i high =
            weighPairs(_mm256_unpackhi_epi8(ra, rb), _mm256_unpackhi_epi8(rc, rd), wab, wcd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_packus_epi16(low, high));
    }
    return x;
}

#endif

void mixRows4Fast(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, int wa,
                  int wb, int wc, int wd, unsigned width, uint8_t* o) {
    unsigned done = 0;
#if VELMO_AVX2_PATH
    if (jpegAvx2Enabled()) done = mixRows4Avx2(a, b, c, d, wa, wb, wc, wd, width, o);
#endif
    if (done < width)
        mixRows4(a + done, b + done, c + done, d + done, wa, wb, wc, wd, width - done, o + done);
}

unsigned pairsFast(const uint8_t* in, unsigned count, uint8_t* out) {
#if VELMO_AVX2_PATH
    if (jpegAvx2Enabled()) return pairsAvx2(in, count, out);
#endif
    (void)in, (void)count, (void)out;
    return 0;
}

void doubleRow(const uint8_t* in, unsigned n, uint8_t* out, unsigned outCount) {
    out[0] = edge0(in[0], in[1]);
    out[1] = edge1(in[0], in[1], in[2]);
    out[2] = edge2(in[0], in[1], in[2]);
    // Output j <= 2n - 4 here, and a caller never asks for fewer than 2n - 1.
    unsigned start = 1 + pairsFast(in, n - 3, out);
    if constexpr (std::endian::native == std::endian::little) {
        constexpr unsigned kChunk = 512;
        uint16_t words[kChunk];
        for (unsigned i = start; i + 2 < n; i += kChunk) {
            unsigned count = n - 2 - i < kChunk ? n - 2 - i : kChunk;
            pairWords(in, i, count, words);
            std::memcpy(out + 2 * i + 1, words, 2 * size_t(count));
        }
    } else {
        for (unsigned i = start; i + 2 < n; ++i) {
            int a = in[i - 1], b = in[i], c = in[i + 1], d = in[i + 2];
            out[2 * i + 1] = nearB(a, b, c, d);
            out[2 * i + 2] = nearC(a, b, c, d);
        }
    }
    unsigned last = 2 * n - 1;
    out[last - 2] = edge2(in[n - 1], in[n - 2], in[n - 3]);
    out[last - 1] = edge1(in[n - 1], in[n - 2], in[n - 3]);
    if (last < outCount) out[last] = edge0(in[n - 1], in[n - 2]);
}

}  // namespace

void jpegDoubleAcross(const uint8_t* src, unsigned srcStride, unsigned srcWidth, unsigned rows,
                      uint8_t* dst, unsigned dstStride, unsigned dstWidth) {
    for (unsigned y = 0; y < rows; ++y)
        doubleRow(src + size_t(y) * srcStride, srcWidth, dst + size_t(y) * dstStride, dstWidth);
}

void jpegDoubleDownRow(const uint8_t* src, unsigned srcStride, unsigned srcRows, unsigned width,
                       unsigned j, uint8_t* out) {
    auto in = [&](unsigned i) { return src + size_t(i) * srcStride; };
    unsigned n = srcRows, last = 2 * n - 1;
    if (j == 0) mixRows2(in(0), in(1), 139, -11, width, out);
    else if (j == 1) mixRows3(in(0), in(1), in(2), 104, 27, -3, width, out);
    else if (j == 2) mixRows3(in(0), in(1), in(2), 28, 109, -9, width, out);
    else if (j == last - 2) mixRows3(in(n - 1), in(n - 2), in(n - 3), 28, 109, -9, width, out);
    else if (j == last - 1) mixRows3(in(n - 1), in(n - 2), in(n - 3), 104, 27, -3, width, out);
    else if (j == last) mixRows2(in(n - 1), in(n - 2), 139, -11, width, out);
    else if (j & 1) {
        unsigned i = (j - 1) / 2;  // a quarter of the way from row i to row i + 1
        mixRows4Fast(in(i - 1), in(i), in(i + 1), in(i + 2), -9, 111, 29, -3, width, out);
    } else {
        unsigned i = (j - 2) / 2;  // three quarters of the way
        mixRows4Fast(in(i - 1), in(i), in(i + 1), in(i + 2), -3, 29, 111, -9, width, out);
    }
}

void jpegDoubleDown(const uint8_t* src, unsigned srcStride, unsigned srcRows, unsigned width,
                    uint8_t* dst, unsigned dstStride, unsigned dstRows) {
    for (unsigned j = 0; j < dstRows; ++j)
        jpegDoubleDownRow(src, srcStride, srcRows, width, j, dst + size_t(j) * dstStride);
}
