#include "nvm/JpegResample.h"

#include <cstring>

namespace {

inline uint8_t round128(int v)
{
    v = (v + 64) >> 7;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Outputs of one line of n >= 3 samples a step apart, written a step apart. The two
// outputs between s[i] and s[i+1] sit a quarter and three quarters of the way.
template <typename Get, typename Put>
inline void doubleLine(unsigned n, unsigned outCount, Get s, Put put)
{
    unsigned last = 2 * n - 1;
    auto emit = [&](unsigned j, int v) {
        if (j < outCount) put(j, round128(v));
    };
    emit(0, 139 * s(0) - 11 * s(1));
    emit(1, 104 * s(0) + 27 * s(1) - 3 * s(2));
    emit(2, 28 * s(0) + 109 * s(1) - 9 * s(2));
    for (unsigned i = 1; i + 2 < n; ++i) {
        int a = s(i - 1), b = s(i), c = s(i + 1), d = s(i + 2);
        emit(2 * i + 1, -9 * a + 111 * b + 29 * c - 3 * d);
        emit(2 * i + 2, -3 * a + 29 * b + 111 * c - 9 * d);
    }
    emit(last - 2, 28 * s(n - 1) + 109 * s(n - 2) - 9 * s(n - 3));
    emit(last - 1, 104 * s(n - 1) + 27 * s(n - 2) - 3 * s(n - 3));
    emit(last, 139 * s(n - 1) - 11 * s(n - 2));
}

}  // namespace

void jpegDoubleAcross(const uint8_t* src, unsigned srcStride, unsigned srcWidth, unsigned rows,
                      uint8_t* dst, unsigned dstStride, unsigned dstWidth)
{
    for (unsigned y = 0; y < rows; ++y) {
        const uint8_t* in = src + size_t(y) * srcStride;
        uint8_t* out = dst + size_t(y) * dstStride;
        doubleLine(
            srcWidth, dstWidth, [in](unsigned i) { return int(in[i]); },
            [out](unsigned j, uint8_t v) { out[j] = v; });
    }
}

void jpegDoubleDown(const uint8_t* src, unsigned srcStride, unsigned srcRows, unsigned width,
                    uint8_t* dst, unsigned dstStride, unsigned dstRows)
{
    // Whole rows at a time so that the inner loops run along memory.
    auto row = [&](unsigned i) { return src + size_t(i) * srcStride; };
    auto outRow = [&](unsigned j) { return dst + size_t(j) * dstStride; };
    auto mix3 = [&](unsigned j, const uint8_t* p, const uint8_t* q, const uint8_t* r, int wp, int wq, int wr) {
        if (j >= dstRows) return;
        uint8_t* o = outRow(j);
        for (unsigned x = 0; x < width; ++x) o[x] = round128(wp * p[x] + wq * q[x] + wr * r[x]);
    };
    unsigned n = srcRows, last = 2 * n - 1;
    mix3(0, row(0), row(1), row(1), 139, -11, 0);
    mix3(1, row(0), row(1), row(2), 104, 27, -3);
    mix3(2, row(0), row(1), row(2), 28, 109, -9);
    for (unsigned i = 1; i + 2 < n; ++i) {
        const uint8_t *a = row(i - 1), *b = row(i), *c = row(i + 1), *d = row(i + 2);
        unsigned j = 2 * i + 1;
        if (j < dstRows) {
            uint8_t* o = outRow(j);
            for (unsigned x = 0; x < width; ++x) o[x] = round128(-9 * a[x] + 111 * b[x] + 29 * c[x] - 3 * d[x]);
        }
        if (j + 1 < dstRows) {
            uint8_t* o = outRow(j + 1);
            for (unsigned x = 0; x < width; ++x) o[x] = round128(-3 * a[x] + 29 * b[x] + 111 * c[x] - 9 * d[x]);
        }
    }
    mix3(last - 2, row(n - 1), row(n - 2), row(n - 3), 28, 109, -9);
    mix3(last - 1, row(n - 1), row(n - 2), row(n - 3), 104, 27, -3);
    mix3(last, row(n - 1), row(n - 2), row(n - 2), 139, -11, 0);
}
