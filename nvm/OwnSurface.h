#pragma once
// Which surface a vertex's pixel shows. The depth map holds, at each pixel centre, the
// depth of the nearest triangle, while a vertex lies up to half a pixel off its pixel's
// centre; and the map's fill is generous at triangle edges (it covers centres up to half
// a pixel outside them). On a surface seen at a slant, on rock whose vertices sit in
// small pits, and beside every silhouette, the map's depth at the pixel is therefore
// centimetres to metres nearer than the vertex although the photograph shows the
// vertex's own rock there: a fixed tolerance turns such vertices away.
//
// What decides is whether the rock the pixel centre really shows is the vertex's own:
// its own triangles' depth at the centre, against the nearest depth of the triangles
// that really contain the centre, within the tolerance. On a surface facing the camera
// this is the plain comparison of the vertex's depth with the map.
//
// Only vertices that the plain comparison hides (the candidates) are looked at again, in
// one pass over the faces that finds, through a grid of 8 x 8 pixel tiles, the
// candidates inside each face's bounds; a camera without candidates costs nothing more.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "nvm/DepthMap.h"

class velModel;

// Which faces the depth map draws: all three corners deeper than `nearFace`, and not all
// of them deeper than `farFace` (0: no far limit).
struct FaceRange {
    float nearFace = 0, farFace = 0;
    bool admits(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) const {
        if (farFace > 0 && a.z > farFace && b.z > farFace && c.z > farFace) return false;
        return a.z > nearFace && b.z > nearFace && c.z > nearFace;
    }
};

// What a candidate's pixel centre shows: the nearest depth of all faces that contain it,
// and of those of its own faces in whose share of the triangle it lies (kEmptyDepth for
// none).
struct CentreDepths {
    float nearest, own;
};

// Buffers of the second look, kept with the re-projection's workspace.
struct OwnSurfaceWork {
    struct Candidate {
        uint32_t vertex, x, y;  // and its pixel
    };
    std::vector<int32_t> slot;  // per vertex: its index in candidates, or -1
    std::vector<Candidate> candidates;
    std::vector<CentreDepths> depths;  // per candidate
    std::vector<uint32_t> tileStart;   // per tile: first of its candidates in tiled
    std::vector<uint32_t> tiled;       // candidates ordered by tile
};

// Finds the candidates among the vertices considered (all, or the selected ones): in
// front of the camera, inside the map and more than `tol` behind the map's depth at their
// pixel, and what their pixel centres show. Returns how many there are.
size_t lookAgain(const velModel& model, const DepthMap& map,
                 const std::vector<ScreenVertex>& projected, const FaceRange& faces, float tol,
                 bool selectedOnly, OwnSurfaceWork& work);

// After lookAgain: whether candidate vertex i at depth z is seen at its pixel centre:
// nothing that really covers the centre is nearer by more than tol than the vertex's own
// rock there, or than the vertex itself (on a silhouette the centre may show farther
// rock: the vertex, hidden by nothing, is seen as where the map is empty).
inline bool seenAgain(const OwnSurfaceWork& work, uint32_t i, float z, float tol) {
    const int32_t s = work.slot[i];
    if (s < 0) return false;
    const CentreDepths& d = work.depths[size_t(s)];
    return std::min(z, d.own) <= d.nearest + tol;
}

// Barycentric weights of (x, y) in triangle abc when the point lies inside it (edges
// included); false otherwise and for a degenerate triangle.
bool weightsAt(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, float x,
               float y, double (&w)[3]);
