#pragma once
// Where station names go in one view, free of GL so that it can be checked alone: the
// stations inside the view volume projected into the viewport, nearest first, and a name
// kept only when its box overlaps none of the names kept before it.
#include <cstdint>
#include <vector>

#include "render/ViewMath.h"

class StationTable;

// Window pixels relative to the viewport's lower left corner; x1 and y1 are exclusive.
struct LabelBox {
    int x0, y0, x1, y1;
};

// A station inside the view volume: its place in the viewport and its depth (-1 at the
// near plane, 1 at the far one).
struct LabelSpot {
    float depth;
    float x, y;
    uint32_t model;
    uint32_t station;
};

// Appends the stations of `table` that lie inside the volume of `modelViewProjection`
// (model coordinates to clip coordinates) to `out`.
void projectStations(const StationTable& table, const Mat4& modelViewProjection, int viewWidth,
                     int viewHeight, uint32_t model, std::vector<LabelSpot>& out);

// Nearest first; equal depths in model and station order.
void sortNearestFirst(std::vector<LabelSpot>& spots);

// The boxes taken so far in one viewport, found through a grid of cells.
class LabelOccupancy {
public:
    void reset(int width, int height);
    bool overlaps(const LabelBox& box) const;
    void take(const LabelBox& box);

private:
    static constexpr int kCellWidth = 64, kCellHeight = 32;
    // Cell range a box touches, clamped to the grid; false when it misses the grid.
    bool cellRange(const LabelBox& box, int& c0, int& r0, int& c1, int& r1) const;
    int across_ = 0, down_ = 0;
    std::vector<LabelBox> boxes_;
    std::vector<std::vector<uint32_t>> cells_;  // box indices per cell, row by row
};
