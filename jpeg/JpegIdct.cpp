#include "jpeg/JpegIdct.h"

#include <cstring>

#include "jpeg/JpegSimd.h"

#if VELMO_AVX2_PATH
#include <immintrin.h>
#endif

namespace {

// 2048 * sqrt(2) * cos(k * pi / 16)
constexpr int W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
constexpr int kHalfSqrt2 = 181;  // 256 / sqrt(2)

// Largest input magnitudes for which every intermediate of a pass fits in 32 bits (the
// sum of the absolute weights any intermediate puts on its inputs is below 2^31 divided
// by these). Bigger inputs, which only forged data has, take the 64-bit pass.
constexpr int kRowLimit32 = 1130;
constexpr int kColumnLimit32 = 9041;

// One 8-point pass on x[0..7]. Rows scale the input by 2^11 and round away 8 bits;
// columns scale by 2^8, keep 3 more bits out of the products and round away 14 bits.
template <bool kColumn, typename T>
inline void idctPass(T x0, T x1, T x2, T x3, T x4, T x5, T x6, T x7, T* out) {
    constexpr int kScale = kColumn ? 8 : 11;
    constexpr T kBias = kColumn ? 8192 : 128;
    constexpr int kProductShift = kColumn ? 3 : 0;
    constexpr T kProductBias = kColumn ? 4 : 0;

    // even half
    T base = x0 * (T(1) << kScale) + kBias;
    T e0 = base + x4 * (T(1) << kScale);
    T e1 = base - x4 * (T(1) << kScale);
    T t = W6 * (x2 + x6) + kProductBias;
    T e2 = (t - (W2 + W6) * x6) >> kProductShift;
    T e3 = (t + (W2 - W6) * x2) >> kProductShift;
    T s0 = e0 + e3, s3 = e0 - e3, s1 = e1 + e2, s2 = e1 - e2;

    // odd half
    t = W7 * (x1 + x7) + kProductBias;
    T o1 = (t + (W1 - W7) * x1) >> kProductShift;
    T o7 = (t - (W1 + W7) * x7) >> kProductShift;
    t = W3 * (x3 + x5) + kProductBias;
    T o5 = (t - (W3 - W5) * x5) >> kProductShift;
    T o3 = (t - (W3 + W5) * x3) >> kProductShift;
    T p0 = o1 + o5, pa = o1 - o5, p3 = o7 + o3, pb = o7 - o3;
    T p1 = (kHalfSqrt2 * (pa + pb) + 128) >> 8;
    T p2 = (kHalfSqrt2 * (pa - pb) + 128) >> 8;

    out[0] = s0 + p0;
    out[1] = s1 + p1;
    out[2] = s2 + p2;
    out[3] = s3 + p3;
    out[4] = s3 - p3;
    out[5] = s2 - p2;
    out[6] = s1 - p1;
    out[7] = s0 - p0;
}

template <typename T>
inline uint8_t clampSample(T v) {
    v += 128;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline bool within(const int32_t* v, int limit) {
    bool ok = true;
    for (int i = 0; i < 8; ++i) ok &= uint32_t(v[i] + limit) <= uint32_t(2 * limit);
    return ok;
}

VELMO_SIMD_CLONES
bool allWithin(const int32_t* v, int limit) {
    uint32_t worst = 0;
    for (int i = 0; i < 64; ++i) {
        uint32_t d = uint32_t(v[i] + limit);
        worst = d > worst ? d : worst;
    }
    return worst <= uint32_t(2 * limit);
}

// Rows of the block into ws; true when rows 1..7 of ws are all zero.
bool rowPass(const int32_t* block, int32_t* ws) {
    bool restZero = true;
    for (int r = 0; r < 8; ++r) {
        const int32_t* row = block + 8 * r;
        int32_t* dst = ws + 8 * r;
        if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
            int32_t dc = row[0] * 8;  // what the full pass gives for a lone DC term
            for (int i = 0; i < 8; ++i) dst[i] = dc;
            restZero &= r == 0 || dc == 0;
            continue;
        }
        restZero &= r == 0;
        if (within(row, kRowLimit32)) {
            int32_t out[8];
            idctPass<false, int32_t>(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7],
                                     out);
            for (int i = 0; i < 8; ++i) dst[i] = out[i] >> 8;
        } else {
            int64_t out[8];
            idctPass<false, int64_t>(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7],
                                     out);
            for (int i = 0; i < 8; ++i) dst[i] = int32_t(out[i] >> 8);
        }
    }
    return restZero;
}

// All eight columns side by side, so that the compiler can run them as vector lanes.
VELMO_SIMD_CLONES
void columnPass32(const int32_t* b, uint8_t* out, unsigned stride) {
    int32_t res[8][8];
    for (int c = 0; c < 8; ++c) {
        int32_t o[8];
        idctPass<true, int32_t>(b[c], b[8 + c], b[16 + c], b[24 + c], b[32 + c], b[40 + c],
                                b[48 + c], b[56 + c], o);
        for (int r = 0; r < 8; ++r) res[r][c] = o[r] >> 14;
    }
    for (int r = 0; r < 8; ++r) {
        uint8_t row[8];
        for (int c = 0; c < 8; ++c) row[c] = clampSample(res[r][c]);
        std::memcpy(out + r * stride, row, 8);
    }
}

void columnPass64(const int32_t* b, uint8_t* out, unsigned stride) {
    for (int c = 0; c < 8; ++c) {
        int64_t o[8];
        idctPass<true, int64_t>(b[c], b[8 + c], b[16 + c], b[24 + c], b[32 + c], b[40 + c],
                                b[48 + c], b[56 + c], o);
        for (int r = 0; r < 8; ++r) out[r * stride + c] = clampSample(o[r] >> 14);
    }
}

#if VELMO_AVX2_PATH

// Eight 32-bit lanes; the compiler's vector arithmetic does the same integer steps as
// idctPass on each lane.
typedef int32_t Lanes __attribute__((vector_size(32)));

template <bool kColumn>
__attribute__((target("avx2"))) inline void idctLanes(const Lanes* x, Lanes* out) {
    constexpr int kScale = kColumn ? 8 : 11;
    constexpr int kBias = kColumn ? 8192 : 128;
    constexpr int kProductShift = kColumn ? 3 : 0;
    constexpr int kProductBias = kColumn ? 4 : 0;

    Lanes base = (x[0] << kScale) + kBias;
    Lanes e0 = base + (x[4] << kScale);
    Lanes e1 = base - (x[4] << kScale);
    Lanes t = W6 * (x[2] + x[6]) + kProductBias;
    Lanes e2 = (t - (W2 + W6) * x[6]) >> kProductShift;
    Lanes e3 = (t + (W2 - W6) * x[2]) >> kProductShift;
    Lanes s0 = e0 + e3, s3 = e0 - e3, s1 = e1 + e2, s2 = e1 - e2;

    t = W7 * (x[1] + x[7]) + kProductBias;
    Lanes o1 = (t + (W1 - W7) * x[1]) >> kProductShift;
    Lanes o7 = (t - (W1 + W7) * x[7]) >> kProductShift;
    t = W3 * (x[3] + x[5]) + kProductBias;
    Lanes o5 = (t - (W3 - W5) * x[5]) >> kProductShift;
    Lanes o3 = (t - (W3 + W5) * x[3]) >> kProductShift;
    Lanes p0 = o1 + o5, pa = o1 - o5, p3 = o7 + o3, pb = o7 - o3;
    Lanes p1 = (kHalfSqrt2 * (pa + pb) + 128) >> 8;
    Lanes p2 = (kHalfSqrt2 * (pa - pb) + 128) >> 8;

    out[0] = s0 + p0;
    out[1] = s1 + p1;
    out[2] = s2 + p2;
    out[3] = s3 + p3;
    out[4] = s3 - p3;
    out[5] = s2 - p2;
    out[6] = s1 - p1;
    out[7] = s0 - p0;
}

__attribute__((target("avx2"))) inline void transpose8(const Lanes* in, Lanes* out) {
    __m256i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        __m256i a = __m256i(in[2 * i]), b = __m256i(in[2 * i + 1]);
        t[2 * i] = _mm256_unpacklo_epi32(a, b);
        t[2 * i + 1] = _mm256_unpackhi_epi32(a, b);
    }
    for (int h = 0; h < 2; ++h) {
        __m256i* th = t + 4 * h;
        __m256i* uh = u + 4 * h;
        uh[0] = _mm256_unpacklo_epi64(th[0], th[2]);
        uh[1] = _mm256_unpackhi_epi64(th[0], th[2]);
        uh[2] = _mm256_unpacklo_epi64(th[1], th[3]);
        uh[3] = _mm256_unpackhi_epi64(th[1], th[3]);
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = Lanes(_mm256_permute2x128_si256(u[i], u[4 + i], 0x20));
        out[4 + i] = Lanes(_mm256_permute2x128_si256(u[i], u[4 + i], 0x31));
    }
}

// True when every lane of the eight vectors lies in [-limit, limit].
__attribute__((target("avx2"))) inline bool lanesWithin(const Lanes* v, int limit) {
    __m256i shift = _mm256_set1_epi32(limit), worst = _mm256_setzero_si256();
    for (int i = 0; i < 8; ++i)
        worst = _mm256_max_epu32(worst, _mm256_add_epi32(__m256i(v[i]), shift));
    __m256i bound = _mm256_set1_epi32(2 * limit);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(worst, bound), bound)) == -1;
}

// The whole block eight lanes at a time when both passes fit 32 bits; false leaves the
// block to the scalar passes (forged magnitudes, or only the top row set, which those
// finish faster).
__attribute__((target("avx2"))) bool idctAvx2(const int32_t* block, uint8_t* out, unsigned stride) {
    // Straight into registers: a copy through the stack costs a stalled reload.
    Lanes rows[8];
    for (int r = 0; r < 8; ++r)
        rows[r] = Lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * r)));
    __m256i lower = _mm256_setzero_si256();
    for (int r = 1; r < 8; ++r) lower = _mm256_or_si256(lower, __m256i(rows[r]));
    if (_mm256_testz_si256(lower, lower) || !lanesWithin(rows, kRowLimit32)) return false;

    // Rows as lanes: coefficient i of every row side by side.
    Lanes x[8], y[8];
    transpose8(rows, x);
    idctLanes<false>(x, y);
    for (int i = 0; i < 8; ++i) y[i] >>= 8;
    transpose8(y, x);  // back to rows of ws: x[k] is row k, lanes are columns
    if (!lanesWithin(x, kColumnLimit32)) {
        int32_t ws[64];
        std::memcpy(ws, x, sizeof ws);
        columnPass64(ws, out, stride);
        return true;
    }
    idctLanes<true>(x, y);
    // Saturating packs clamp exactly as clampSample does.
    alignas(32) uint8_t bytes[64];
    for (int r = 0; r < 8; r += 4) {
        __m256i v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = _mm256_add_epi32(__m256i(y[r + i] >> 14), _mm256_set1_epi32(128));
        __m256i p01 = _mm256_permute4x64_epi64(_mm256_packs_epi32(v[0], v[1]), 0xD8);
        __m256i p23 = _mm256_permute4x64_epi64(_mm256_packs_epi32(v[2], v[3]), 0xD8);
        // Bytes: row r, row r + 2, row r + 1, row r + 3.
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 8 * r),
                           _mm256_packus_epi16(p01, p23));
    }
    constexpr int kOrder[4] = {0, 2, 1, 3};
    for (int r = 0; r < 8; ++r)
        std::memcpy(out + r * stride, bytes + 8 * (r & ~3) + 8 * kOrder[r & 3], 8);
    return true;
}

#endif

}  // namespace

void jpegIdct8x8(const int32_t* block, uint8_t* out, unsigned stride) {
#if VELMO_AVX2_PATH
    if (jpegAvx2Enabled() && idctAvx2(block, out, stride)) return;
#endif
    int32_t ws[64];
    if (rowPass(block, ws)) {
        // Every column has only its top value: each one is that value replicated.
        uint8_t row[8];
        for (int c = 0; c < 8; ++c) row[c] = clampSample((ws[c] + 32) >> 6);
        for (int r = 0; r < 8; ++r) std::memcpy(out + r * stride, row, 8);
        return;
    }
    if (allWithin(ws, kColumnLimit32)) columnPass32(ws, out, stride);
    else columnPass64(ws, out, stride);
}
