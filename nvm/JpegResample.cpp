/*
 * Doubles planes of 8-bit samples across or down with fixed kernels whose weights sum to 128.
 * Interior outputs lie a quarter and three quarters of the way between samples, with weights -9,
 * 111, 29, -3 and their mirror; the three outputs at each end use shorter kernels. round128
 * divides by 128 with rounding and clamps. Across, doubleRow writes each row, packing interior
 * pairs into words so the loop vectorises; down, each output row is a weighted sum of whole source
 * rows, with an AVX2 path when the processor has it.
 */
#include "nvm/JpegResample.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "nvm/JpegSimd.h"

#if VELMO_AVX2_PATH
#include <immintrin.h>
#endif

namespace {

// A sum of 128 * s gives back s; negative taps can overshoot near edges, and the clamp keeps the
// result within 0..255.
inline uint8_t round128(int v) {
    v = (v + 64) >> 7;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The two outputs between s[i] and s[i+1] sit a quarter and three quarters of the way;
// a = s[i-1], b = s[i], c = s[i+1], d = s[i+2].
inline uint8_t nearB(int a, int b, int c, int d) {
    // A flat run of 100 gives 12800, and (12800 + 64) >> 7 = 100, so flat areas stay flat.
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
    // first must be at least 1; the loop reads in[first - 1] through in[first + count + 1].
    const uint8_t* __restrict p = in + first - 1;
    for (size_t k = 0; k < count; ++k) {
        int a = p[k], b = p[k + 1], c = p[k + 2], d = p[k + 3];
        // On a little-endian processor the low byte lands first, so nearB becomes output 2i+1 and
        // nearC output 2i+2.
        words[k] = uint16_t(nearB(a, b, c, d) | nearC(a, b, c, d) << 8);
    }
}

void doubleRow(const uint8_t* in, unsigned n, uint8_t* out, unsigned outCount) {
    // Reads in[2], so n must be at least 3.
    out[0] = edge0(in[0], in[1]);
    out[1] = edge1(in[0], in[1], in[2]);
    out[2] = edge2(in[0], in[1], in[2]);
    // Output j <= 2n - 4 here, and a caller never asks for fewer than 2n - 1.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr unsigned kChunk = 512;
        uint16_t words[kChunk];
        // With n = 2000, i runs 1..1997 and writes outputs 3..3996; the start kernels write 0..2
        // and the end kernels 3997..3999.
        for (unsigned i = 1; i + 2 < n; i += kChunk) {
            // Chunks of 512 keep the word buffer on the stack bounded.
            unsigned count = n - 2 - i < kChunk ? n - 2 - i : kChunk;
            pairWords(in, i, count, words);
            std::memcpy(out + 2 * i + 1, words, 2 * size_t(count));
        }
    } else {
        for (unsigned i = 1; i + 2 < n; ++i) {
            int a = in[i - 1], b = in[i], c = in[i + 1], d = in[i + 2];
            out[2 * i + 1] = nearB(a, b, c, d);
            out[2 * i + 2] = nearC(a, b, c, d);
        }
    }
    unsigned last = 2 * n - 1;
    out[last - 2] = edge2(in[n - 1], in[n - 2], in[n - 3]);
    out[last - 1] = edge1(in[n - 1], in[n - 2], in[n - 3]);
    // When the full-size width is odd, outCount is 2n - 1 and this last output is dropped.
    if (last < outCount) out[last] = edge0(in[n - 1], in[n - 2]);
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

// Checked once, at static initialisation.
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// Two rows times their weights, summed exactly in 32 bits, for 16 samples.
__attribute__((target("avx2"))) inline void weighPair(const uint8_t* p, const uint8_t* q,
                                                      __m256i weights, __m256i* low,
                                                      __m256i* high) {
    __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    // Widening to 16 bits and interleaving the two rows lets madd form a * wa + b * wb for each
    // sample as an exact 32-bit sum.
    __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
    *low = _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights);
    *high = _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights);
}

// mixRows4 sixteen samples at a time; returns how many samples it wrote. The saturating
// packs clamp as round128 does.
__attribute__((target("avx2"))) unsigned mixRows4Avx2(const uint8_t* a, const uint8_t* b,
                                                      const uint8_t* c, const uint8_t* d, int wa,
                                                      int wb, int wc, int wd, unsigned width,
                                                      uint8_t* o) {
    // Each 32-bit lane holds the first row's weight in its low half and the second row's in its
    // high half, matching unpacklo and unpackhi; negative weights keep their two's-complement
    // bits.
    const __m256i wab =
        _mm256_set1_epi32(int(uint32_t(uint16_t(wa)) | uint32_t(uint16_t(wb)) << 16));
    const __m256i wcd =
        _mm256_set1_epi32(int(uint32_t(uint16_t(wc)) | uint32_t(uint16_t(wd)) << 16));
    const __m256i half = _mm256_set1_epi32(64);
    unsigned x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i abLow, abHigh, cdLow, cdHigh;
        weighPair(a + x, b + x, wab, &abLow, &abHigh);
        weighPair(c + x, d + x, wcd, &cdLow, &cdHigh);
        // Same + 64 and >> 7 as round128.
        __m256i low = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(abLow, cdLow), half), 7);
        __m256i high =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(abHigh, cdHigh), half), 7);
        // Unpacking and packing both work per 128-bit half, so samples come back in order.
        __m256i words = _mm256_packs_epi32(low, high);
        // packs saturates to 16 bits and packus to 0..255; 0x08 takes 64-bit lanes 0 and 2,
        // bringing the 16 bytes together in the low half.
        __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm256_castsi256_si128(bytes));
    }
    // A multiple of 16; the scalar loop finishes the rest.
    return x;
}

#endif

void mixRows4Fast(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, int wa,
                  int wb, int wc, int wd, unsigned width, uint8_t* o) {
    unsigned done = 0;
#if VELMO_AVX2_PATH
    if (kHaveAvx2) done = mixRows4Avx2(a, b, c, d, wa, wb, wc, wd, width, o);
#endif
    // Covers the leftover samples, or the whole row without AVX2.
    if (done < width)
        mixRows4(a + done, b + done, c + done, d + done, wa, wb, wc, wd, width - done, o + done);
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
    // Output row j of 2n; the end rows take the shorter edge kernels, as in doubleRow.
    unsigned n = srcRows, last = 2 * n - 1;
    if (j == 0) mixRows2(in(0), in(1), 139, -11, width, out);
    else if (j == 1) mixRows3(in(0), in(1), in(2), 104, 27, -3, width, out);
    else if (j == 2) mixRows3(in(0), in(1), in(2), 28, 109, -9, width, out);
    else if (j == last - 2) mixRows3(in(n - 1), in(n - 2), in(n - 3), 28, 109, -9, width, out);
    else if (j == last - 1) mixRows3(in(n - 1), in(n - 2), in(n - 3), 104, 27, -3, width, out);
    else if (j == last) mixRows2(in(n - 1), in(n - 2), 139, -11, width, out);
    else if (j & 1) {
        // For example, j = 5 gives i = 2: rows 1..4, a quarter past row 2. j = 6 also gives i = 2,
        // three quarters past it.
        unsigned i = (j - 1) / 2;  // a quarter of the way from row i to row i + 1
        mixRows4Fast(in(i - 1), in(i), in(i + 1), in(i + 2), -9, 111, 29, -3, width, out);
    } else {
        unsigned i = (j - 2) / 2;  // three quarters of the way
        mixRows4Fast(in(i - 1), in(i), in(i + 1), in(i + 2), -3, 29, 111, -9, width, out);
    }
}

void jpegDoubleDown(const uint8_t* src, unsigned srcStride, unsigned srcRows, unsigned width,
                    uint8_t* dst, unsigned dstStride, unsigned dstRows) {
    // dstRows may be 2n - 1, in which case the final edge row is never asked for.
    for (unsigned j = 0; j < dstRows; ++j)
        jpegDoubleDownRow(src, srcStride, srcRows, width, j, dst + size_t(j) * dstStride);
}
