// The decoder's arithmetic pieces checked against what they approximate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "jpeg/JpegColor.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegIdct.h"
#include "jpeg/JpegResample.h"
#include "jpeg/JpegSimd.h"

namespace {

// Straight from the definition of the transform, in doubles.
void referenceIdct(const int32_t* coef, double* out) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double cu = u ? 1 : M_SQRT1_2, cv = v ? 1 : M_SQRT1_2;
                    s += cu * cv * coef[8 * v + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                         std::cos((2 * y + 1) * v * M_PI / 16);
                }
            out[8 * y + x] = s / 4 + 128;
        }
}

}  // namespace

TEST(JpegIdct, FollowsTheTransformWithinRounding) {
    std::mt19937 rng(7);
    // Sparse blocks like real data (few, mostly low-frequency coefficients), dense
    // random ones, DC only, and extremes that must clamp.
    for (int trial = 0; trial < 3000; ++trial) {
        int32_t coef[64] = {};
        int kind = trial % 4;
        if (kind == 0) {
            coef[0] = int32_t(rng() % 2048) - 1024;
            for (int i = 0; i < 6; ++i) coef[rng() % 20] = int32_t(rng() % 401) - 200;
        } else if (kind == 1) {
            for (int& c : coef) c = int32_t(rng() % 61) - 30;
        } else if (kind == 2) {
            coef[0] = int32_t(rng() % 2048) - 1024;
        } else {
            coef[0] = (rng() & 1) ? kJpegCoefLimit : -kJpegCoefLimit;
            coef[rng() % 64] = (rng() & 1) ? kJpegCoefLimit : -kJpegCoefLimit;
        }
        double want[64];
        referenceIdct(coef, want);
        int32_t work[64];
        std::copy(coef, coef + 64, work);
        uint8_t got[8 * 10];
        jpegIdct8x8(work, got, 10);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double w = std::clamp(want[8 * y + x], 0.0, 255.0);
                ASSERT_LE(std::abs(got[10 * y + x] - w), 1.5)
                    << "trial " << trial << " at " << x << "," << y;
            }
    }
}

TEST(JpegResample, DoublingKeepsFlatsAndInterpolatesRamps) {
    // A flat plane stays flat; inside a ramp the outputs sit a quarter step from the
    // samples; a hard edge overshoots and is clamped; the output may stop early.
    const unsigned n = 6;
    const std::vector<uint8_t> flat(n, 77), ramp = {20, 30, 40, 50, 60, 70},
                                            edge = {0, 0, 0, 255, 255, 255};
    struct Case {
        const std::vector<uint8_t>* src;
        unsigned outCount;
        std::vector<int> want;  // -1: not checked
    };
    const Case cases[] = {
        {&flat, 12, {77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77}},
        {&ramp, 12, {-1, 23, 28, 33, 38, 43, 48, 53, 58, 63, 68, -1}},
        {&edge, 12, {0, 0, 0, 0, 0, 52, 203, 255, 255, 255, 255, 255}},
        {&ramp, 11, {-1, 23, 28, 33, 38, 43, 48, 53, 58, 63, 68}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> across(c.outCount + 1, 0xEE), down((c.outCount + 1) * 2, 0xEE);
        jpegDoubleAcross(c.src->data(), n, n, 1, across.data(), c.outCount, c.outCount);
        // The same samples as a column of 2-sample rows.
        std::vector<uint8_t> column;
        for (uint8_t v : *c.src) column.insert(column.end(), {v, v});
        jpegDoubleDown(column.data(), 2, n, 2, down.data(), 2, c.outCount);
        for (unsigned j = 0; j < c.outCount; ++j) {
            if (c.want[j] >= 0) {
                EXPECT_NEAR(across[j], c.want[j], 1) << j;
            }
            EXPECT_EQ(down[2 * j], across[j]) << j;
            EXPECT_EQ(down[2 * j + 1], across[j]) << j;
        }
        EXPECT_EQ(across[c.outCount], 0xEE) << "wrote past the requested width";
        EXPECT_EQ(down[2 * c.outCount], 0xEE) << "wrote past the requested rows";
    }
}

TEST(JpegColor, ConvertsFullRangeYCbCr) {
    const struct {
        uint8_t y, cb, cr, r, g, b;
    } cases[] = {
        {128, 128, 128, 128, 128, 128}, {0, 128, 128, 0, 0, 0},   {255, 128, 128, 255, 255, 255},
        {76, 85, 255, 254, 0, 0},       {150, 44, 21, 0, 255, 1}, {29, 255, 107, 0, 0, 254},
        {255, 0, 255, 255, 208, 28},    {0, 255, 0, 0, 48, 225},
    };
    for (const auto& c : cases) {
        uint8_t rgb[3];
        jpegYccToRgbRow(&c.y, &c.cb, &c.cr, 1, rgb);
        EXPECT_EQ(rgb[0], c.r) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
        EXPECT_EQ(rgb[1], c.g) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
        EXPECT_EQ(rgb[2], c.b) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
    }
}

TEST(JpegHuffman, FindsEveryCodeOfEveryLength) {
    // Tables with codes of every length (short ones take the direct look-up, long ones
    // the canonical walk), random tables, and codes past the last one.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        uint8_t counts[16] = {};
        uint32_t room = 1;  // free codes at the current length
        for (int len = 1; len <= 16; ++len) {
            room *= 2;
            uint32_t limit = std::min<uint32_t>(room, trial == 0 ? (len < 16 ? 1 : 2) : 40);
            counts[len - 1] = uint8_t(trial == 0 ? limit : rng() % (limit + 1));
            room -= counts[len - 1];
        }
        std::vector<uint8_t> symbols;
        for (uint8_t n : counts)
            for (uint8_t k = 0; k < n; ++k) symbols.push_back(uint8_t(rng()));
        if (symbols.size() > 256) continue;
        JpegHuffTable table;
        ASSERT_TRUE(table.build(counts, symbols.data()));
        uint32_t code = 0;
        size_t s = 0;
        for (unsigned len = 1; len <= 16; ++len, code <<= 1)
            for (unsigned k = 0; k < counts[len - 1]; ++k, ++code, ++s) {
                uint64_t tail = (uint64_t(rng()) << 32 | rng()) >> len;
                JpegHuffEntry e = table.lookup(uint64_t(code) << (64 - len) | tail);
                ASSERT_EQ(e.length, len) << "trial " << trial << " code " << code;
                ASSERT_EQ(e.symbol, symbols[s]);
            }
        // code is now the first unused 17-bit pattern: every 16-bit word from there on
        // is no code.
        if (room > 0) {
            EXPECT_EQ(table.lookup(uint64_t(code >> 1) << 48).length, 0);
            EXPECT_EQ(table.lookup(~uint64_t(0)).length, 0);
        }
    }
    const uint8_t tooMany[16] = {3};
    const uint8_t symbols[3] = {1, 2, 3};
    JpegHuffTable table;
    EXPECT_FALSE(table.build(tooMany, symbols));
}

namespace {

// What f returns with the vector kernels and with the portable ones must be the same
// bytes; false where the processor has no vector kernels.
template <typename F>
bool samePaths(F f, const std::string& what) {
    bool was = jpegAvx2Enabled();
    if (!jpegEnableAvx2(true)) return false;
    std::vector<uint8_t> vector = f();
    jpegEnableAvx2(false);
    std::vector<uint8_t> portable = f();
    jpegEnableAvx2(was);
    size_t i = 0;
    while (i < vector.size() && i < portable.size() && vector[i] == portable[i]) ++i;
    EXPECT_EQ(vector.size(), portable.size()) << what;
    EXPECT_EQ(i, vector.size()) << what << ": first difference at byte " << i;
    return true;
}

}  // namespace

TEST(JpegKernels, VectorAndPortablePathsGiveTheSameBytes) {
    // Colour: every Y, Cb, Cr triple, in rows of 256 and of other lengths (tails).
    for (unsigned y = 0; y < 256; ++y) {
        auto colour = [y] {
            std::vector<uint8_t> out, ys(256, uint8_t(y)), cbs(256), crs(256), rgb(256 * 3),
                rgba(256 * 4);
            for (unsigned i = 0; i < 256; ++i) crs[i] = uint8_t(i);
            for (unsigned cb = 0; cb < 256; ++cb) {
                std::fill(cbs.begin(), cbs.end(), uint8_t(cb));
                unsigned width = cb < 200 ? 256 : 1 + (y * 7 + cb) % 256;
                jpegYccToRgbRow(ys.data(), cbs.data(), crs.data(), width, rgb.data());
                jpegYccToRgbaRow(ys.data(), cbs.data(), crs.data(), width, 7, rgba.data());
                out.insert(out.end(), rgb.begin(), rgb.begin() + 3 * width);
                out.insert(out.end(), rgba.begin(), rgba.begin() + 4 * width);
            }
            return out;
        };
        if (!samePaths(colour, "colour, Y " + std::to_string(y)))
            GTEST_SKIP() << "no vector kernels on this processor";
    }
    // Enlargement: random samples, extremes among them, planes of many sizes.
    samePaths(
        [] {
            std::mt19937 rng(9);
            std::vector<uint8_t> out;
            for (unsigned n = 3; n < 80; ++n) {
                std::vector<uint8_t> src(n * n);
                for (uint8_t& v : src) v = uint8_t(rng() % 4 == 0 ? (rng() & 1) * 255 : rng());
                std::vector<uint8_t> across(n * 2 * n), down(2 * n * n);
                jpegDoubleAcross(src.data(), n, n, n, across.data(), 2 * n, 2 * n - n % 2);
                jpegDoubleDown(src.data(), n, n, n, down.data(), n, 2 * n - n % 2);
                out.insert(out.end(), across.begin(), across.end());
                out.insert(out.end(), down.begin(), down.end());
            }
            return out;
        },
        "enlargement");
    // Transform: sparse, dense, and magnitudes past the 32-bit limits.
    samePaths(
        [] {
            std::mt19937 rng(3);
            std::vector<uint8_t> out;
            for (int trial = 0; trial < 3000; ++trial) {
                int32_t coef[64] = {};
                int spread = trial % 3 == 0 ? 60 : (trial % 3 == 1 ? 2000 : 2 * kJpegCoefLimit);
                for (int i = 0; i < 1 + trial % 64; ++i)
                    coef[rng() % 64] = int32_t(rng() % uint32_t(spread + 1)) - spread / 2;
                uint8_t block[8 * 9];
                jpegIdct8x8(coef, block, 9);
                out.insert(out.end(), block, block + sizeof block);
            }
            return out;
        },
        "transform");
}
