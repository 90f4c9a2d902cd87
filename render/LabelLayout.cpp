/*
 * Projects each station of a table through a column-major model-view-projection matrix into
 * viewport pixels, orders the resulting spots nearest first, and records taken label boxes in a
 * grid of 64 by 32 pixel cells for overlap tests. LabelOccupancy must be reset to the viewport
 * size before overlaps or take, because both index cells_ through across_ and down_. A box is
 * stored once in boxes_ and its index is listed in every cell it touches.
 */
#include "render/LabelLayout.h"

#include <algorithm>
#include <cmath>

#include "model/Stations.h"

void projectStations(const StationTable& table, const Mat4& mvp, int viewWidth, int viewHeight,
                     uint32_t model, std::vector<LabelSpot>& out) {
    const float* m = mvp.m;
    const float halfW = 0.5f * static_cast<float>(viewWidth);
    const float halfH = 0.5f * static_cast<float>(viewHeight);
    for (size_t i = 0; i < table.size(); ++i) {
        const StationRecord& s = table[i];
        // The matrix is read column-major, so m[3], m[7], m[11] and m[15] form row 3, which gives
        // the clip w.
        const float w = m[3] * s.x + m[7] * s.y + m[11] * s.z + m[15];
        if (!(w > 0.0f)) continue;  // behind the eye, or not a number
        const float x = m[0] * s.x + m[4] * s.y + m[8] * s.z + m[12];
        const float y = m[1] * s.x + m[5] * s.y + m[9] * s.z + m[13];
        const float z = m[2] * s.x + m[6] * s.y + m[10] * s.z + m[14];
        // A point is inside the view volume only when each of x, y and z lies within [-w, w].
        if (std::fabs(x) > w || std::fabs(y) > w || std::fabs(z) > w) continue;
        // The NDC range [-1, 1] maps to [0, width]: with an 800-pixel viewport halfW is 400, and
        // NDC x 0.5 lands at 600.
        out.push_back({z / w, (x / w + 1.0f) * halfW, (y / w + 1.0f) * halfH, model,
                       static_cast<uint32_t>(i)});
    }
}

void sortNearestFirst(std::vector<LabelSpot>& spots) {
    // Spots come in model and station order, so that order breaks ties as a stable sort
    // would, without the stable sort's buffer.
    std::sort(spots.begin(), spots.end(), [](const LabelSpot& a, const LabelSpot& b) {
        // Nearer spots have the smaller NDC depth and sort first.
        if (a.depth != b.depth) return a.depth < b.depth;
        return a.model != b.model ? a.model < b.model : a.station < b.station;
    });
}

void LabelOccupancy::reset(int width, int height) {
    // Rounds up so a partial edge cell is covered: a width of 100 gives (100 + 63) / 64 = 2
    // columns. Zero or negative sizes still get one cell.
    across_ = std::max(1, (width + kCellWidth - 1) / kCellWidth);
    down_ = std::max(1, (height + kCellHeight - 1) / kCellHeight);
    boxes_.clear();
    cells_.resize(static_cast<size_t>(across_) * static_cast<size_t>(down_));
    for (auto& cell : cells_) cell.clear();  // keeps their room for the next frame
}

bool LabelOccupancy::cellRange(const LabelBox& box, int& c0, int& r0, int& c1, int& r1) const {
    // x1 and y1 are exclusive, so x1 - 1 is the last pixel. A box from x 60 to 130 spans columns 0
    // to 129 / 64 = 2.
    c0 = std::max(0, box.x0 / kCellWidth);
    r0 = std::max(0, box.y0 / kCellHeight);
    c1 = std::min(across_ - 1, (box.x1 - 1) / kCellWidth);
    r1 = std::min(down_ - 1, (box.y1 - 1) / kCellHeight);
    // Division truncates toward zero, so x1 = 0 gives c1 = 0 and would look valid. The x1 > 0 and
    // y1 > 0 tests reject boxes wholly left of or below the viewport.
    return box.x1 > 0 && box.y1 > 0 && c0 <= c1 && r0 <= r1;
}

bool LabelOccupancy::overlaps(const LabelBox& box) const {
    int c0, r0, c1, r1;
    if (!cellRange(box, c0, r0, c1, r1)) return false;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            for (uint32_t i : cells_[static_cast<size_t>(r * across_ + c)]) {
                const LabelBox& b = boxes_[i];
                // Half-open rectangles, so boxes that only share an edge do not overlap. A box
                // listed in several cells may be tested more than once, which does not change the
                // result.
                if (box.x0 < b.x1 && b.x0 < box.x1 && box.y0 < b.y1 && b.y0 < box.y1) return true;
            }
        }
    }
    return false;
}

void LabelOccupancy::take(const LabelBox& box) {
    int c0, r0, c1, r1;
    if (!cellRange(box, c0, r0, c1, r1)) return;
    // A box that misses the grid was rejected above and is never stored.
    const auto index = static_cast<uint32_t>(boxes_.size());
    boxes_.push_back(box);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            cells_[static_cast<size_t>(r * across_ + c)].push_back(index);
}
