#include "nvm/JpegIdct.h"

#include <cstring>

#include "nvm/JpegSimd.h"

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
inline void idctPass(T x0, T x1, T x2, T x3, T x4, T x5, T x6, T x7, T* out)
{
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
inline uint8_t clampSample(T v)
{
    v += 128;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline bool within(const int32_t* v, int limit)
{
    bool ok = true;
    for (int i = 0; i < 8; ++i) ok &= uint32_t(v[i] + limit) <= uint32_t(2 * limit);
    return ok;
}

VELMO_SIMD_CLONES
bool allWithin(const int32_t* v, int limit)
{
    uint32_t worst = 0;
    for (int i = 0; i < 64; ++i) {
        uint32_t d = uint32_t(v[i] + limit);
        worst = d > worst ? d : worst;
    }
    return worst <= uint32_t(2 * limit);
}

// Rows of the block into ws; true when rows 1..7 of ws are all zero.
bool rowPass(const int32_t* block, int32_t* ws)
{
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
            idctPass<false, int32_t>(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], out);
            for (int i = 0; i < 8; ++i) dst[i] = out[i] >> 8;
        } else {
            int64_t out[8];
            idctPass<false, int64_t>(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], out);
            for (int i = 0; i < 8; ++i) dst[i] = int32_t(out[i] >> 8);
        }
    }
    return restZero;
}

// All eight columns side by side, so that the compiler can run them as vector lanes.
VELMO_SIMD_CLONES
void columnPass32(const int32_t* b, uint8_t* out, unsigned stride)
{
    int32_t res[8][8];
    for (int c = 0; c < 8; ++c) {
        int32_t o[8];
        idctPass<true, int32_t>(b[c], b[8 + c], b[16 + c], b[24 + c], b[32 + c], b[40 + c], b[48 + c], b[56 + c], o);
        for (int r = 0; r < 8; ++r) res[r][c] = o[r] >> 14;
    }
    for (int r = 0; r < 8; ++r) {
        uint8_t row[8];
        for (int c = 0; c < 8; ++c) row[c] = clampSample(res[r][c]);
        std::memcpy(out + r * stride, row, 8);
    }
}

void columnPass64(const int32_t* b, uint8_t* out, unsigned stride)
{
    for (int c = 0; c < 8; ++c) {
        int64_t o[8];
        idctPass<true, int64_t>(b[c], b[8 + c], b[16 + c], b[24 + c], b[32 + c], b[40 + c], b[48 + c], b[56 + c], o);
        for (int r = 0; r < 8; ++r) out[r * stride + c] = clampSample(o[r] >> 14);
    }
}

}  // namespace

void jpegIdct8x8(const int32_t* block, uint8_t* out, unsigned stride)
{
    int32_t ws[64];
    if (rowPass(block, ws)) {
        // Every column has only its top value: each one is that value replicated.
        uint8_t row[8];
        for (int c = 0; c < 8; ++c) row[c] = clampSample((ws[c] + 32) >> 6);
        for (int r = 0; r < 8; ++r) std::memcpy(out + r * stride, row, 8);
        return;
    }
    if (allWithin(ws, kColumnLimit32))
        columnPass32(ws, out, stride);
    else
        columnPass64(ws, out, stride);
}
