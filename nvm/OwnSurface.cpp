#include "nvm/OwnSurface.h"

#include <algorithm>
#include <cmath>

#include "model/velModel.h"

namespace {

constexpr unsigned kTileShift = 3;  // 8 x 8 pixels

unsigned tilesAcross(const DepthMap& map) { return (map.width() >> kTileShift) + 1; }
unsigned tileOf(const DepthMap& map, unsigned x, unsigned y) {
    return (y >> kTileShift) * tilesAcross(map) + (x >> kTileShift);
}

size_t findCandidates(const velModel& model, const DepthMap& map,
                      const std::vector<ScreenVertex>& projected, float tol, bool selectedOnly,
                      OwnSurfaceWork& work) {
    work.slot.assign(model.vertexCount, -1);
    work.candidates.clear();
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (selectedOnly && !(model.vertexFlags[i] & kVertexSelected)) continue;
        const ScreenVertex& s = projected[i];
        unsigned x, y;
        if (!(s.z > 0) || !map.pixelOf(s, x, y) || !(s.z > tol + map.at(x, y))) continue;
        work.slot[i] = int32_t(work.candidates.size());
        work.candidates.push_back({i, x, y});
    }
    work.depths.assign(work.candidates.size(), {kEmptyDepth, kEmptyDepth});
    return work.candidates.size();
}

// The candidates grouped by tile (a counting sort).
void tileCandidates(const DepthMap& map, OwnSurfaceWork& work) {
    const size_t tiles = size_t(tilesAcross(map)) * ((map.height() >> kTileShift) + 1);
    work.tileStart.assign(tiles + 1, 0);
    for (const auto& c : work.candidates) ++work.tileStart[tileOf(map, c.x, c.y) + 1];
    for (size_t t = 0; t < tiles; ++t) work.tileStart[t + 1] += work.tileStart[t];
    work.tiled.resize(work.candidates.size());
    // Each tile's start moves on as its candidates are placed, ending at the next
    // tile's start; shifting the starts back restores them.
    for (uint32_t k = 0; k < work.candidates.size(); ++k) {
        const auto& c = work.candidates[k];
        work.tiled[work.tileStart[tileOf(map, c.x, c.y)]++] = k;
    }
    for (size_t t = tiles; t > 0; --t) work.tileStart[t] = work.tileStart[t - 1];
    work.tileStart[0] = 0;
}

// Whether a point with barycentric weights w lies in corner j's share of the triangle,
// where its weight is the largest: a pixel centre farther off, at the far end of a
// triangle seen edge-on, shows rock a triangle's length away from the vertex.
bool ownsPoint(const double (&w)[3], int j) {
    return w[j] >= w[(j + 1) % 3] && w[j] >= w[(j + 2) % 3];
}

// Pixel centres from lo to hi (one axis) inside 0 .. size - 1; false when none.
bool centresBetween(float lo, float hi, unsigned size, unsigned& first, unsigned& last) {
    if (!(lo <= hi) || hi < 0 || lo > float(size - 1)) return false;
    first = unsigned(std::ceil(std::max(lo, 0.0f)));
    last = unsigned(std::floor(std::min(hi, float(size - 1))));
    return first <= last;
}

// Lowers the nearest depth of the candidates whose pixel centres the face contains, and
// the own depth where the face is one of the candidate's own.
void coverCandidates(const DepthMap& map, const ScreenVertex (&p)[3], const uint32_t (&corner)[3],
                     OwnSurfaceWork& work) {
    unsigned x0, x1, y0, y1;
    if (!centresBetween(std::min({p[0].u, p[1].u, p[2].u}), std::max({p[0].u, p[1].u, p[2].u}),
                        map.width(), x0, x1) ||
        !centresBetween(std::min({p[0].v, p[1].v, p[2].v}), std::max({p[0].v, p[1].v, p[2].v}),
                        map.height(), y0, y1))
        return;
    const unsigned across = tilesAcross(map);
    for (unsigned ty = y0 >> kTileShift; ty <= y1 >> kTileShift; ++ty)
        for (unsigned tx = x0 >> kTileShift; tx <= x1 >> kTileShift; ++tx) {
            const unsigned t = ty * across + tx;
            for (uint32_t k = work.tileStart[t]; k < work.tileStart[t + 1]; ++k) {
                const auto& c = work.candidates[work.tiled[k]];
                double w[3];
                if (c.x < x0 || c.x > x1 || c.y < y0 || c.y > y1 ||
                    !weightsAt(p[0], p[1], p[2], float(c.x), float(c.y), w))
                    continue;
                const float depth = float(w[0] * p[0].z + w[1] * p[1].z + w[2] * p[2].z);
                CentreDepths& d = work.depths[work.tiled[k]];
                d.nearest = std::min(d.nearest, depth);
                for (int j = 0; j < 3; ++j)
                    if (c.vertex == corner[j] && ownsPoint(w, j)) d.own = std::min(d.own, depth);
            }
        }
}

}  // namespace

bool weightsAt(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, float x,
               float y, double (&w)[3]) {
    // Barycentric weights from edge functions, in double so that a centre on an edge
    // shared by two triangles counts for both.
    const double area = double(b.u - a.u) * (c.v - a.v) - double(c.u - a.u) * (b.v - a.v);
    if (!(area != 0)) return false;
    const double wa = (double(b.u - x) * (c.v - y) - double(c.u - x) * (b.v - y)) / area;
    const double wb = (double(c.u - x) * (a.v - y) - double(a.u - x) * (c.v - y)) / area;
    const double wc = 1 - wa - wb;
    if (!(wa >= 0 && wb >= 0 && wc >= 0)) return false;
    w[0] = wa;
    w[1] = wb;
    w[2] = wc;
    return true;
}

size_t lookAgain(const velModel& model, const DepthMap& map,
                 const std::vector<ScreenVertex>& projected, const FaceRange& faces, float tol,
                 bool selectedOnly, OwnSurfaceWork& work) {
    const size_t count = findCandidates(model, map, projected, tol, selectedOnly, work);
    if (count == 0) return 0;
    tileCandidates(map, work);
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const FaceRecord& face = model.faces[f];
        if (face.a >= model.vertexCount || face.b >= model.vertexCount ||
            face.c >= model.vertexCount)
            continue;
        const ScreenVertex p[3] = {projected[face.a], projected[face.b], projected[face.c]};
        if (!faces.admits(p[0], p[1], p[2])) continue;
        coverCandidates(map, p, {face.a, face.b, face.c}, work);
    }
    return count;
}
