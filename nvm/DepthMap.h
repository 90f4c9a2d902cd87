#pragma once
// The depth map of a re-projection: a float z-buffer of the photograph's size (row 0 at
// the top) holding, per pixel, the camera depth of the nearest triangle of the model.
// Triangles are filled by scanlines with depth linear in screen space (no perspective
// correction: close enough for the small triangles of scanned meshes, and it only ever
// errs towards a slightly deeper surface in a triangle's middle).
//
// Two fills. rasterise() is deliberately generous at the edges (rows and pixels are
// chosen by rounding, so a triangle covers every pixel centre inside it and some just
// outside): a hidden vertex next to a silhouette meets the nearer surface, never a gap.
// That is the depth image `save-depths` writes. cover() fills the pixel centres inside
// the triangle only, edges included, as a photograph shows them: beside a silhouette
// the farther rock stays, which is what visibility asks (nvm/OwnSurface.h). Triangles
// that share an edge compute it alike, so no centre on it falls between them.
//
// The buffer is kept from camera to camera: reset() reuses its storage when it is large
// enough, so a run over many cameras allocates once.
#include <cmath>
#include <cstddef>
#include <vector>

// Depth of a pixel that no triangle covers.
constexpr float kEmptyDepth = 9999999.0f;

// A vertex projected into a photograph: pixel position (u right, v down) and depth.
struct ScreenVertex {
    float u, v, z;
};

class DepthMap {
public:
    // Sets the size and marks every pixel empty.
    void reset(unsigned width, unsigned height);
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    float at(unsigned x, unsigned y) const { return depth_[size_t(y) * width_ + x]; }
    const float* row(unsigned y) const { return depth_.data() + size_t(y) * width_; }
    // The pixel a projected point falls in (its position rounded); false outside the map.
    bool pixelOf(const ScreenVertex& p, unsigned& x, unsigned& y) const {
        const double px = std::round(double(p.u)), py = std::round(double(p.v));
        if (!(px >= 0 && px < width_ && py >= 0 && py < height_)) return false;
        x = unsigned(px);
        y = unsigned(py);
        return true;
    }
    // Bytes held, used or not (the benchmarks watch that it does not grow per camera).
    size_t capacityBytes() const { return depth_.capacity() * sizeof(float); }

    // Keeps the nearer depth of each pixel the triangle covers. Vertices with a
    // coordinate that is not finite are not drawn.
    void rasterise(ScreenVertex a, ScreenVertex b, ScreenVertex c);
    // The same, for the pixel centres inside the triangle only.
    void cover(ScreenVertex a, ScreenVertex b, ScreenVertex c);

private:
    // A span of row y from x1 (depth z1) to x2 (depth z2), x1 <= x2.
    using Span = void (DepthMap::*)(int y, float x1, float z1, float x2, float z2);
    // The rows between the triangle's edge from-to and its long edge top-bottom, each
    // handed to `span`.
    void walkRows(const ScreenVertex& from, const ScreenVertex& to, const ScreenVertex& top,
                  const ScreenVertex& bottom, int firstRow, int lastRow, Span span);
    void fillSpan(int y, float x1, float z1, float x2, float z2);
    void coverSpan(int y, float x1, float z1, float x2, float z2);

    unsigned width_ = 0, height_ = 0;
    std::vector<float> depth_;
};
