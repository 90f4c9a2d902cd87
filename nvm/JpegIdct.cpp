#include "nvm/JpegIdct.h"

namespace {

// 2048 * sqrt(2) * cos(k * pi / 16)
constexpr int64_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
constexpr int64_t kHalfSqrt2 = 181;  // 256 / sqrt(2)

// One 8-point pass. Rows scale the input by 2^11 and round away 8 bits; columns scale
// by 2^8, keep 3 more bits out of the products and round away 14 bits at the end.
template <bool kColumn>
inline void idctPass(const int32_t* in, unsigned step, int64_t* out)
{
    constexpr int kScale = kColumn ? 8 : 11;
    constexpr int64_t kBias = kColumn ? 8192 : 128;
    constexpr int kProductShift = kColumn ? 3 : 0;
    constexpr int64_t kProductBias = kColumn ? 4 : 0;

    int64_t x0 = in[0], x1 = in[step], x2 = in[2 * step], x3 = in[3 * step];
    int64_t x4 = in[4 * step], x5 = in[5 * step], x6 = in[6 * step], x7 = in[7 * step];

    // even half
    int64_t base = (x0 << kScale) + kBias;
    int64_t e0 = base + (x4 << kScale);
    int64_t e1 = base - (x4 << kScale);
    int64_t t = W6 * (x2 + x6) + kProductBias;
    int64_t e2 = (t - (W2 + W6) * x6) >> kProductShift;
    int64_t e3 = (t + (W2 - W6) * x2) >> kProductShift;
    int64_t s0 = e0 + e3, s3 = e0 - e3, s1 = e1 + e2, s2 = e1 - e2;

    // odd half
    t = W7 * (x1 + x7) + kProductBias;
    int64_t o1 = (t + (W1 - W7) * x1) >> kProductShift;
    int64_t o7 = (t - (W1 + W7) * x7) >> kProductShift;
    t = W3 * (x3 + x5) + kProductBias;
    int64_t o5 = (t - (W3 - W5) * x5) >> kProductShift;
    int64_t o3 = (t - (W3 + W5) * x3) >> kProductShift;
    int64_t p0 = o1 + o5, pa = o1 - o5, p3 = o7 + o3, pb = o7 - o3;
    int64_t p1 = (kHalfSqrt2 * (pa + pb) + 128) >> 8;
    int64_t p2 = (kHalfSqrt2 * (pa - pb) + 128) >> 8;

    out[0] = s0 + p0;
    out[1] = s1 + p1;
    out[2] = s2 + p2;
    out[3] = s3 + p3;
    out[4] = s3 - p3;
    out[5] = s2 - p2;
    out[6] = s1 - p1;
    out[7] = s0 - p0;
}

inline uint8_t clampSample(int64_t v)
{
    v += 128;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void jpegIdct8x8(int32_t* block, uint8_t* out, unsigned stride)
{
    int64_t tmp[8];
    for (int r = 0; r < 8; ++r) {
        int32_t* row = block + 8 * r;
        if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
            int32_t dc = row[0] * 8;  // what the full pass gives for a lone DC term
            for (int i = 0; i < 8; ++i) row[i] = dc;
            continue;
        }
        idctPass<false>(row, 1, tmp);
        for (int i = 0; i < 8; ++i) row[i] = int32_t(tmp[i] >> 8);
    }
    for (int c = 0; c < 8; ++c) {
        const int32_t* col = block + c;
        uint8_t* dst = out + c;
        if ((col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) == 0) {
            uint8_t v = clampSample((int64_t(col[0]) + 32) >> 6);
            for (int r = 0; r < 8; ++r) dst[r * stride] = v;
            continue;
        }
        idctPass<true>(col, 8, tmp);
        for (int r = 0; r < 8; ++r) dst[r * stride] = clampSample(tmp[r] >> 14);
    }
}
