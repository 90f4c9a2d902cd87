#include "nvm/DepthMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Rounds a value already clamped to be non-negative, half away from zero. The sum is
// taken in double so that a float just below .5 does not round up.
int roundClamped(float value, float lo, float hi) {
    if (!(value >= lo)) return int(lo);  // NaN too
    return int(double(std::min(value, hi)) + 0.5);
}

bool finite(const ScreenVertex& p) {
    return std::isfinite(p.u) && std::isfinite(p.v) && std::isfinite(p.z);
}

// The edge p-q (p.v < q.v) as the rows see it: position and depth where row y meets it,
// kept on the edge, since rows chosen by rounding may lie up to half a pixel beyond its
// ends.
struct Edge {
    float v0, v1, u0, z0, du, dz;
    Edge(const ScreenVertex& p, const ScreenVertex& q)
        : v0(p.v),
          v1(q.v),
          u0(p.u),
          z0(p.z),
          du((q.u - p.u) / (q.v - p.v)),
          dz((q.z - p.z) / (q.v - p.v)) {}
    void at(float y, float& x, float& z) const {
        const float t = std::clamp(y, v0, v1) - v0;
        x = u0 + t * du;
        z = z0 + t * dz;
    }
};

// Whether the rows from a.v to b.v (a.v <= b.v) reach into 0 .. h - 1.
bool touchesRows(float a, float b, float h) { return b >= 0.0f && a <= h - 1.0f; }

}  // namespace

void DepthMap::reset(unsigned width, unsigned height) {
    width_ = width;
    height_ = height;
    depth_.assign(size_t(width) * height, kEmptyDepth);
}

void DepthMap::rasterise(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    if (!finite(a) || !finite(b) || !finite(c) || width_ == 0 || height_ == 0) return;
    if (b.v < a.v) std::swap(a, b);
    if (c.v < b.v) std::swap(b, c);
    if (b.v < a.v) std::swap(a, b);
    if (a.v == c.v) return;
    const float h = float(height_);
    const int lastRow = int(height_) - 1;
    const bool upper = std::fabs(b.v - a.v) >= 0.5f, lower = std::fabs(c.v - b.v) >= 0.5f;
    // A triangle whose halves are both under half a row high (an edge-on sliver, common
    // on far walls seen at a grazing angle) is still drawn on the rows of its upper
    // half: left out, it would leave a hole through which farther rock shows.
    if ((upper || !lower) && touchesRows(a.v, b.v, h))
        walkRows(a, b, a, c, roundClamped(a.v, 0, h), std::min(roundClamped(b.v, 0, h), lastRow),
                 &DepthMap::fillSpan);
    if (lower && touchesRows(b.v, c.v, h))
        walkRows(b, c, a, c, std::min(roundClamped(b.v, 0, h), lastRow),
                 std::min(roundClamped(c.v, 0, h), lastRow), &DepthMap::fillSpan);
}

void DepthMap::walkRows(const ScreenVertex& from, const ScreenVertex& to, const ScreenVertex& top,
                        const ScreenVertex& bottom, int firstRow, int lastRow, Span span) {
    const Edge shortEdge(from, to), longEdge(top, bottom);
    for (int y = firstRow; y <= lastRow; ++y) {
        float xs, zs, xl, zl;
        shortEdge.at(float(y), xs, zs);
        longEdge.at(float(y), xl, zl);
        // Coordinates near the float range overflow in the edge steps.
        if (std::isnan(xs) || std::isnan(xl)) continue;
        if (xs <= xl) (this->*span)(y, xs, zs, xl, zl);
        else (this->*span)(y, xl, zl, xs, zs);
    }
}

void DepthMap::fillSpan(int y, float x1, float z1, float x2, float z2) {
    const float w = float(width_);
    if ((x1 < 0 && x2 < 0) || (x1 >= w && x2 >= w)) return;
    float* row = depth_.data() + size_t(y) * width_;
    const float lastColumn = w - 1.0f;
    if (x2 - x1 < 1.0f) {
        // The pixel at round(x1) takes the mean depth; so does the one at round(x2) when
        // that differs, since it is the one whose centre the span crosses.
        const float mean = (z1 + z2) * 0.5f;
        float& d = row[roundClamped(x1, 0, lastColumn)];
        d = std::min(d, mean);
        float& e = row[roundClamped(x2, 0, lastColumn)];
        e = std::min(e, mean);
        return;
    }
    const int first = roundClamped(x1, 0, lastColumn), last = roundClamped(x2, 0, lastColumn);
    const float slope = (z2 - z1) / (x2 - x1);
    for (int x = first; x <= last; ++x) {
        float z = z1 + (float(x) - x1) * slope;
        row[x] = std::min(row[x], z);
    }
}

void DepthMap::cover(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    if (!finite(a) || !finite(b) || !finite(c) || width_ == 0 || height_ == 0) return;
    if (b.v < a.v) std::swap(a, b);
    if (c.v < b.v) std::swap(b, c);
    if (b.v < a.v) std::swap(a, b);
    if (!(a.v < c.v) || c.v < 0 || a.v > float(height_ - 1)) return;
    // Rows whose centres lie in each half: the upper half takes the row through the
    // middle vertex when the lower half has no height.
    const float top = std::max(a.v, 0.0f), bottom = std::min(c.v, float(height_ - 1));
    const int first = int(std::ceil(top)), last = int(std::floor(bottom));
    const int split = b.v < c.v ? int(std::ceil(std::clamp(b.v, top, bottom + 1))) : last + 1;
    if (a.v < b.v) walkRows(a, b, a, c, first, std::min(split - 1, last), &DepthMap::coverSpan);
    if (b.v < c.v) walkRows(b, c, a, c, std::max(split, first), last, &DepthMap::coverSpan);
}

void DepthMap::coverSpan(int y, float x1, float z1, float x2, float z2) {
    const float lastColumn = float(width_ - 1);
    if (x2 < 0 || x1 > lastColumn) return;
    const int first = int(std::ceil(std::max(x1, 0.0f)));
    const int last = int(std::floor(std::min(x2, lastColumn)));
    if (first > last) return;
    float* row = depth_.data() + size_t(y) * width_;
    if (!(x2 > x1)) {
        row[first] = std::min(row[first], std::min(z1, z2));
        return;
    }
    const float slope = (z2 - z1) / (x2 - x1);
    for (int x = first; x <= last; ++x) row[x] = std::min(row[x], z1 + (float(x) - x1) * slope);
}
