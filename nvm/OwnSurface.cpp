#include "nvm/OwnSurface.h"

#include "model/velModel.h"

namespace {

size_t findCandidates(const velModel& model, const DepthMap& map,
                      const std::vector<ScreenVertex>& projected, float tol, bool selectedOnly,
                      OwnSurfaceWork& work) {
    work.sight.resize(model.vertexCount);
    work.candidates.clear();
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        OwnSurfaceWork::Sight& sight = work.sight[i];
        sight = {kNoPixel, -1};
        if (selectedOnly && !(model.vertexFlags[i] & kVertexSelected)) continue;
        const ScreenVertex& s = projected[i];
        unsigned x, y;
        if (!map.pixelOf(s, x, y)) continue;
        sight.pixel = y * map.width() + x;
        const float depth = map.at(x, y);
        if (!(s.z > tol + depth)) continue;
        sight.slot = int32_t(work.candidates.size());
        work.candidates.push_back({x, y, depth, kEmptyDepth});
    }
    return work.candidates.size();
}

// Whether a point with barycentric weights w lies in corner j's share of the triangle,
// where its weight is the largest: a pixel centre farther off, at the far end of a
// triangle seen edge-on, shows rock a triangle's length away from the vertex.
bool ownsPoint(const double (&w)[3], int j) {
    return w[j] >= w[(j + 1) % 3] && w[j] >= w[(j + 2) % 3];
}

// Lowers the own depth of the face's candidate corners whose pixel centres lie in their
// share of it.
void coverOwnCorners(const ScreenVertex (&p)[3], const int32_t (&slot)[3], OwnSurfaceWork& work) {
    for (int j = 0; j < 3; ++j) {
        if (slot[j] < 0) continue;
        OwnSurfaceWork::Candidate& c = work.candidates[size_t(slot[j])];
        double w[3];
        if (!weightsAt(p[0], p[1], p[2], float(c.x), float(c.y), w) || !ownsPoint(w, j)) continue;
        c.own = std::min(c.own, float(w[0] * p[0].z + w[1] * p[1].z + w[2] * p[2].z));
    }
}

}  // namespace

bool weightsAt(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, float x,
               float y, double (&w)[3]) {
    const double area = double(b.u - a.u) * (c.v - a.v) - double(c.u - a.u) * (b.v - a.v);
    if (!(area != 0)) return false;
    const double wa = (double(b.u - x) * (c.v - y) - double(c.u - x) * (b.v - y)) / area;
    const double wb = (double(c.u - x) * (a.v - y) - double(a.u - x) * (c.v - y)) / area;
    const double wc = 1 - wa - wb;
    // A centre on an edge counts for the triangles on both sides, as the map has it,
    // whatever the rounding of the weights.
    constexpr double kOnEdge = -1e-6;
    if (!(wa >= kOnEdge && wb >= kOnEdge && wc >= kOnEdge)) return false;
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
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const FaceRecord& face = model.faces[f];
        if (face.a >= model.vertexCount || face.b >= model.vertexCount ||
            face.c >= model.vertexCount)
            continue;
        const int32_t slot[3] = {work.sight[face.a].slot, work.sight[face.b].slot,
                                 work.sight[face.c].slot};
        if (slot[0] < 0 && slot[1] < 0 && slot[2] < 0) continue;
        const ScreenVertex p[3] = {projected[face.a], projected[face.b], projected[face.c]};
        if (faces.admits(p[0], p[1], p[2])) coverOwnCorners(p, slot, work);
    }
    return count;
}
