// The scanline fill of the re-projection depth map: which pixels a triangle covers
// (the rounding and clamping rules decide the edge cases), the depth it leaves, and
// that nothing outside the map is touched.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nvm/DepthMap.h"

namespace {

// The map as rows of '#' (covered) and '.' (empty).
std::string coverage(const DepthMap& map) {
    std::string out;
    for (unsigned y = 0; y < map.height(); ++y) {
        for (unsigned x = 0; x < map.width(); ++x) out += map.at(x, y) == kEmptyDepth ? '.' : '#';
        out += '\n';
    }
    return out;
}

struct CoverageCase {
    const char* name;
    ScreenVertex a, b, c;
    const char* expected;  // 8 x 6 map
};

const CoverageCase kCoverage[] = {
    // Flat top: the upper half is empty, the lower half runs from the bottom row up.
    {"FlatTop",
     {1, 1, 2},
     {6, 1, 2},
     {1, 4, 2},
     "........\n"
     ".######.\n"
     ".####...\n"
     ".###....\n"
     ".#......\n"
     "........\n"},
    // Rows are chosen by rounding the vertices' v: 1.4 .. 3.6 fills rows 1 to 4; a
    // span narrower than a pixel (row 2: 2 to 2.93) fills the pixels at its rounded ends.
    {"RowsByRounding",
     {2, 1.4f, 1},
     {5.4f, 3.6f, 1},
     {2, 3.6f, 1},
     "........\n"
     "..#.....\n"
     "..##....\n"
     "..###...\n"
     "..####..\n"
     "........\n"},
    // A half shorter than half a row is skipped: only the lower half draws here.
    {"ShortHalfSkipped",
     {0, 2.2f, 1},
     {7, 2.6f, 1},
     {0, 4.6f, 1},
     "........\n"
     "........\n"
     "........\n"
     "#######.\n"
     "###.....\n"
     "#.......\n"},
    // Both halves under half a row: an edge-on sliver is still drawn on its upper
    // half's rows, from round(2.6) to round(3.0): row 3 crosses it from x 3.5 to 4.
    {"ThinSliverDrawn",
     {0.5f, 2.6f, 1},
     {4, 3.0f, 1},
     {6.5f, 3.4f, 1},
     "........\n"
     "........\n"
     "........\n"
     "....#...\n"
     "........\n"
     "........\n"},
    // Equal v at top and bottom: nothing at all.
    {"Degenerate",
     {1, 2, 1},
     {5, 2, 1},
     {3, 2, 1},
     "........\n........\n........\n........\n........\n........\n"},
    // Mostly off the map: clamped to the last column and row, nothing written outside.
    {"OffTheEdges",
     {6, 4, 1},
     {40, 4, 1},
     {6, 30, 1},
     "........\n"
     "........\n"
     "........\n"
     "........\n"
     "......##\n"
     "......##\n"},
    // Entirely left of the map, and entirely below it.
    {"LeftOfMap",
     {-9, 1, 1},
     {-1, 1, 1},
     {-9, 4, 1},
     "........\n........\n........\n........\n........\n........\n"},
    {"BelowMap",
     {1, 6.2f, 1},
     {6, 6.2f, 1},
     {1, 9, 1},
     "........\n........\n........\n........\n........\n........\n"},
};

}  // namespace

TEST(DepthMap, CoverageFollowsTheRoundingRules) {
    for (const CoverageCase& c : kCoverage) {
        SCOPED_TRACE(c.name);
        DepthMap map;
        map.reset(8, 6);
        map.rasterise(c.a, c.b, c.c);
        EXPECT_EQ(coverage(map), c.expected);
    }
}

TEST(DepthMap, DepthIsLinearAlongRowsAndTheNearerSurfaceWins) {
    DepthMap map;
    map.reset(8, 6);
    // Depth equals x along row 1 (from 1 at x = 1 to 6 at x = 6).
    map.rasterise({1, 1, 1}, {6, 1, 6}, {1, 4, 1});
    for (unsigned x = 1; x <= 6; ++x) EXPECT_FLOAT_EQ(map.at(x, 1), float(x)) << x;
    // A farther triangle over it changes nothing; a nearer one replaces it.
    map.rasterise({0, 0, 50}, {8, 0, 50}, {0, 6, 50});
    EXPECT_FLOAT_EQ(map.at(3, 1), 3.0f);
    EXPECT_FLOAT_EQ(map.at(0, 0), 50.0f);
    map.rasterise({0, 0, 0.5f}, {8, 0, 0.5f}, {0, 6, 0.5f});
    EXPECT_FLOAT_EQ(map.at(3, 1), 0.5f);
}

TEST(DepthMap, NarrowSpanTakesTheMeanDepthAtItsRoundedEnds) {
    DepthMap map;
    map.reset(8, 6);
    // A sliver less than a pixel wide: on row 1 it runs from 3.4 to 3.8, so pixels 3
    // (round(x1)) and 4 (round(x2), whose centre it crosses) take the mean of its two
    // ends' depths.
    map.rasterise({3.4f, 1, 2}, {3.8f, 1, 4}, {3.4f, 3, 2});
    EXPECT_FLOAT_EQ(map.at(3, 1), 3.0f);
    EXPECT_FLOAT_EQ(map.at(4, 1), 3.0f);
    EXPECT_EQ(map.at(5, 1), kEmptyDepth);
    // Just below one half rounds down, one half rounds up.
    DepthMap halves;
    halves.reset(8, 6);
    halves.rasterise({2.4999998f, 0, 1}, {2.4999998f, 2, 1}, {2.3f, 1, 1});
    halves.rasterise({5.5f, 3, 1}, {5.5f, 5, 1}, {5.6f, 4, 1});
    EXPECT_NE(halves.at(2, 1), kEmptyDepth);
    EXPECT_EQ(halves.at(3, 1), kEmptyDepth);
    EXPECT_NE(halves.at(6, 4), kEmptyDepth);
    EXPECT_EQ(halves.at(5, 4), kEmptyDepth);
}

TEST(DepthMap, NonFiniteVerticesAndHugeCoordinatesAreSafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    DepthMap map;
    map.reset(8, 6);
    map.rasterise({nan, 1, 1}, {6, 1, 1}, {1, 4, 1});
    map.rasterise({1, inf, 1}, {6, 1, 1}, {1, 4, 1});
    map.rasterise({1, 1, nan}, {6, 1, 1}, {1, 4, 1});
    EXPECT_EQ(coverage(map), "........\n........\n........\n........\n........\n........\n");
    // Finite coordinates whose differences overflow: the rows where the edges become
    // NaN are left out.
    map.rasterise({-3e38f, 0, 1}, {3e38f, 10, 1}, {0, 5, 1});
    for (unsigned y = 0; y < 6; ++y)
        for (unsigned x = 0; x < 8; ++x) EXPECT_FALSE(std::isnan(map.at(x, y))) << x << "," << y;
    // Coordinates far beyond the map are clamped, not converted to int unchecked.
    map.rasterise({-3e30f, -2e30f, 1}, {3e30f, -2e30f, 1}, {0, 3e30f, 1});
    for (unsigned y = 0; y < 6; ++y)
        for (unsigned x = 0; x < 8; ++x) EXPECT_NE(map.at(x, y), kEmptyDepth) << x << "," << y;
}

TEST(DepthMap, ResetKeepsItsStorage) {
    DepthMap map;
    map.reset(400, 300);
    size_t held = map.capacityBytes();
    map.rasterise({0, 0, 1}, {400, 0, 1}, {0, 300, 1});
    map.reset(300, 200);
    map.reset(400, 300);
    EXPECT_EQ(map.capacityBytes(), held);
    EXPECT_EQ(map.at(10, 10), kEmptyDepth);
}

// cover(): the pixel centres inside the triangle, edges included, and no others.
TEST(DepthMap, CoverTakesThePixelCentresInsideOnly) {
    struct Case {
        const char* name;
        ScreenVertex a, b, c;
        const char* expected;  // 8 x 6 map
    };
    const Case cases[] = {
        // The flat top of the rounding rules' case: row 3 ends at x = 2.67, row 4 at 1.
        {"FlatTop",
         {1, 1, 2},
         {6, 1, 2},
         {1, 4, 2},
         "........\n"
         ".######.\n"
         ".####...\n"
         ".##.....\n"
         ".#......\n"
         "........\n"},
        // Rows 1.4 to 3.6 hold the centres of rows 2 and 3 only.
        {"RowsInside",
         {2, 1.4f, 1},
         {5.4f, 3.6f, 1},
         {2, 3.6f, 1},
         "........\n"
         "........\n"
         "..#.....\n"
         "..###...\n"
         "........\n"
         "........\n"},
        // A sliver between pixel centres covers none of them.
        {"SliverBetweenCentres",
         {3.2f, 0.5f, 1},
         {3.8f, 0.5f, 1},
         {3.5f, 5.5f, 1},
         "........\n........\n........\n........\n........\n........\n"},
        {"Degenerate",
         {1, 2, 1},
         {5, 2, 1},
         {3, 2, 1},
         "........\n........\n........\n........\n........\n........\n"},
        {"OffTheEdges",
         {6, 4, 1},
         {40, 4, 1},
         {6, 30, 1},
         "........\n"
         "........\n"
         "........\n"
         "........\n"
         "......##\n"
         "......##\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthMap map;
        map.reset(8, 6);
        map.cover(c.a, c.b, c.c);
        EXPECT_EQ(coverage(map), c.expected);
    }
}

// Triangles that share edges leave no centre between them, the centres exactly on an
// edge included; the depth at a centre is the triangle's, linear in screen space.
TEST(DepthMap, CoveredTrianglesLeaveNoGaps) {
    DepthMap map;
    map.reset(40, 40);
    // A grid of cells 3 pixels wide from 2 to 32 with jittered inner corners, each cell
    // two triangles; some corners fall exactly on pixel centres and rows.
    auto corner = [](int i, int j) -> ScreenVertex {
        const bool inner = i > 0 && i < 10 && j > 0 && j < 10;
        const float du = inner ? 0.37f * float((i * 7 + j * 3) % 5 - 2) : 0;
        const float dv = inner ? 0.41f * float((i * 5 + j * 11) % 5 - 2) : 0;
        return {2 + 3.0f * float(i) + du, 2 + 3.0f * float(j) + dv, 10 + float(i + j)};
    };
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            map.cover(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
            map.cover(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
        }
    for (unsigned y = 0; y < 40; ++y)
        for (unsigned x = 0; x < 40; ++x) {
            const bool inside = x >= 2 && x <= 32 && y >= 2 && y <= 32;
            EXPECT_EQ(map.at(x, y) != kEmptyDepth, inside) << x << "," << y;
        }
    // Depth 10 + i + j along the outer corners: the centre (2, 2) is corner (0, 0).
    EXPECT_FLOAT_EQ(map.at(2, 2), 10.0f);
    EXPECT_FLOAT_EQ(map.at(32, 32), 30.0f);
    DepthMap plane;
    plane.reset(8, 6);
    plane.cover({0, 0, 0}, {7, 0, 7}, {0, 5, 0});  // depth equals x
    EXPECT_FLOAT_EQ(plane.at(3, 2), 3.0f);
}

TEST(DepthMap, CoverIsSafeWithNonFiniteAndHugeCoordinates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    DepthMap map;
    map.reset(8, 6);
    map.cover({nan, 1, 1}, {6, 1, 1}, {1, 4, 1});
    map.cover({1, inf, 1}, {6, 1, 1}, {1, 4, 1});
    EXPECT_EQ(coverage(map), "........\n........\n........\n........\n........\n........\n");
    map.cover({-3e38f, 0, 1}, {3e38f, 10, 1}, {0, 5, 1});
    map.cover({-3e30f, -2e30f, 1}, {3e30f, -2e30f, 1}, {0, 3e30f, 1});
    for (unsigned y = 0; y < 6; ++y)
        for (unsigned x = 0; x < 8; ++x) {
            EXPECT_FALSE(std::isnan(map.at(x, y))) << x << "," << y;
            EXPECT_NE(map.at(x, y), kEmptyDepth) << x << "," << y;
        }
}
