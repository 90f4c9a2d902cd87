#pragma once
// Which rock a vertex's pixel shows. The depth map holds, at each pixel centre, the depth
// of the nearest triangle that contains it (DepthMap::cover), while a vertex lies up to
// half a pixel off its pixel's centre. On a surface seen at a slant, and on rock whose
// vertices sit in small pits, the vertex's own triangles reach the pixel centre
// centimetres nearer than the vertex itself: a fixed tolerance against the vertex's
// depth turns visible rock away.
//
// What decides is whether the rock the pixel centre shows is the vertex's own: the depth
// there of its own triangles (those in whose share the centre lies, see ownsPoint in
// OwnSurface.cpp) against the map's, within the tolerance. On a surface facing the
// camera this is the plain comparison of the vertex's depth with the map.
//
// Only vertices that the plain comparison hides (the candidates) are looked at again,
// in one pass over the faces that have a candidate corner. Finding the candidates also
// finds every vertex's pixel, which classification reads back instead of the map.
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

constexpr uint32_t kNoPixel = 0xFFFFFFFFu;

// Buffers of the second look, kept with the re-projection's workspace.
struct OwnSurfaceWork {
    // Per vertex considered: its pixel (y * width + x, or kNoPixel outside the map) and
    // its index among the candidates, or -1.
    struct Sight {
        uint32_t pixel;
        int32_t slot;
    };
    // A candidate's pixel, the map's depth there and its own rock's (kEmptyDepth until a
    // face of its own covers the centre).
    struct Candidate {
        uint32_t x, y;
        float map, own;
    };
    std::vector<Sight> sight;
    std::vector<Candidate> candidates;
};

// Finds the pixels of the vertices considered (all, or the selected ones), the
// candidates among them (more than `tol` behind the map's depth at their pixel) and
// their own rock's depth. Returns how many candidates there are.
size_t lookAgain(const velModel& model, const DepthMap& map,
                 const std::vector<ScreenVertex>& projected, const FaceRange& faces, float tol,
                 bool selectedOnly, OwnSurfaceWork& work);

// After lookAgain: whether candidate vertex i at depth z is seen at its pixel centre,
// the map being no nearer by more than tol than its own rock there, or than the vertex
// itself (on a silhouette the centre may show farther rock: the vertex, hidden by
// nothing, is seen as where the map is empty).
inline bool seenAgain(const OwnSurfaceWork& work, uint32_t i, float z, float tol) {
    const int32_t s = work.sight[i].slot;
    if (s < 0) return false;
    const OwnSurfaceWork::Candidate& c = work.candidates[size_t(s)];
    return std::min(z, c.own) <= c.map + tol;
}

// Barycentric weights of (x, y) in triangle abc when the point lies inside it (edges
// included); false otherwise and for a degenerate triangle.
bool weightsAt(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, float x,
               float y, double (&w)[3]);
