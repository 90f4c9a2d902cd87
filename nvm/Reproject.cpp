/*
 * Re-projects a model onto one camera. It projects every vertex to pixels, draws the faces into a
 * depth map the size of the image, then classifies each vertex as projectable or unprojectable and
 * applies the actions the flags ask for. The workspace carries state between these calls:
 * fillDepthMap resets the map and clears settled, settleVisibility takes the second look and sets
 * it, and classifyVertices takes that look itself while settled is still false. All depth limits
 * are divided by modelScale, so parameters given in real units compare with model coordinates.
 */
#include "nvm/Reproject.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "engine/MessageLog.h"
#include "model/Registration.h"
#include "model/velModel.h"
#include "nvm/OwnSurface.h"

namespace {

// Parameters in the model's units, and what the flags ask for.
struct Limits {
    // zMin, zMax, tol and nearFace are in model units. range2 is the squared cursor radius, so it
    // compares with squared distances without a square root.
    float zMin, zMax, tol, minDot, maxDot, range2, nearFace;
};

// With a scale of 2 and maxDepth 10, zMax is 5 and nearFace is 0.05; minDot and maxDot pass
// through unscaled.
Limits limitsFor(const velModel& model, const ReprojectionParams& p) {
    const float s = modelScale(model);
    return {p.minDepth / s, p.maxDepth / s, p.depthTolerance / s,
            p.minDot,       p.maxDot,       p.rasterRange * p.rasterRange,
            0.1f / s};
}

// Matches of the NVM cursor (throw-cursor): image points, model points, the nearest.
struct CursorMatches {
    std::vector<velGenericPoint> image, model;
    float bestDepth = std::numeric_limits<float>::infinity();
    float bestX = 0, bestY = 0, bestDist2 = 0;
    int best = -1;
};

// The far limit is zMax plus the tolerance, so faces just behind the farthest accepted vertex
// still occlude. A zMax of 0 is passed on as 0, just as classify reads zMax 0 as no far limit.
FaceRange faceRange(const Limits& l) { return {l.nearFace, l.zMax > 0 ? l.zMax + l.tol : 0.0f}; }

// Draws the faces into the map: their pixel centres (for visibility), or with the
// generous fill of the depth image.
unsigned buildDepthMap(const velModel& model, const Limits& l, ReprojectWorkspace& work,
                       bool generous) {
    const FaceRange range = faceRange(l);
    unsigned drawn = 0;
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const FaceRecord& face = model.faces[f];
        // Faces naming a vertex index past vertexCount are skipped rather than read out of bounds.
        if (face.a >= model.vertexCount || face.b >= model.vertexCount ||
            face.c >= model.vertexCount)
            continue;
        const ScreenVertex p[3] = {work.projected[face.a], work.projected[face.b],
                                   work.projected[face.c]};
        if (!range.admits(p[0], p[1], p[2])) continue;
        if (generous) work.map.rasterise(p[0], p[1], p[2]);
        else work.map.cover(p[0], p[1], p[2]);
        ++drawn;
    }
    return drawn;
}

void projectVertices(const velModel& model, const ReprojectCamera& camera, const DepthMap& map,
                     bool selectedOnly, std::vector<ScreenVertex>& out) {
    // Under selectedOnly, unselected entries keep whatever they held before; classifyVertices
    // skips those same vertices under SelectionOnly.
    out.resize(model.vertexCount);
    const float w = float(map.width()), h = float(map.height());
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (selectedOnly && !(model.vertexFlags[i] & kVertexSelected)) continue;
        const VertexRecord& v = model.vertices[i];
        out[i] = projectPoint(camera, w, h, v.x, v.y, v.z);
    }
}

// The state one vertex classification works in.
struct Pass {
    velModel& model;
    const ReprojectCamera& camera;
    const ReprojectImage& image;
    const Limits& limits;
    const float* viewDir;
    unsigned flags;
    bool useMap;
    const DepthMap& map;
    const OwnSurfaceWork& own;  // the second look at the candidates
    float scale;
    ColourBlend* blend;  // null: recolour directly
    CursorMatches& matches;
    int seen = 0;
};

void cursorTest(Pass& p, uint32_t i, double x, double y, float z) {
    const double hw = p.map.width() / 2.0, hh = p.map.height() / 2.0;
    // Maps a pixel to roughly -1..1 around the floored half size. With width 4000, hw is 2000, so
    // pixel 3000 gives 0.5.
    const float px = float((x - std::floor(hw)) / hw), py = float((y - std::floor(hh)) / hh);
    const float dx = p.camera.cursor[0] - px, dy = p.camera.cursor[1] - py;
    const float dist2 = dx * dx + dy * dy;
    // Written as a negated "<" so that a NaN distance is rejected as well.
    if (!(dist2 < p.limits.range2)) return;
    const VertexRecord& v = p.model.vertices[i];
    p.matches.image.push_back({px, py, 0});
    p.matches.model.push_back({v.x, v.y, v.z});
    p.model.vertexFlags[i] |= kVertexSelected;
    // The best match is the nearest to the camera among all matches inside the radius, not the one
    // nearest the cursor.
    if (z < p.matches.bestDepth) {
        p.matches.bestDepth = z;
        p.matches.bestX = px;
        p.matches.bestY = py;
        p.matches.bestDist2 = dist2;
        p.matches.best = int(i);
    }
}

// Blend weight of the pixel's colour for vertex v (nvm/ColourBlend.h).
float sampleWeight(const Pass& p, const VertexRecord& v, unsigned x, unsigned y, float z) {
    const float* c = p.camera.centre;
    const float d[3] = {c[0] - v.x, c[1] - v.y, c[2] - v.z};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float normal = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
    // The absolute value weighs a back-facing normal like a front-facing one. A zero normal, or a
    // vertex at the camera centre, gets cosine 1.
    const float cosine =
        normal > 0 && length > 0
            ? std::fabs(v.nx * d[0] + v.ny * d[1] + v.nz * d[2]) / (normal * length)
            : 1.0f;
    return blendWeight(cosine, p.camera.focal, z, x, y, p.image.width, p.image.height);
}

void projectable(Pass& p, uint32_t i, unsigned x, unsigned y, const ScreenVertex& s, float dot) {
    ++p.seen;
    VertexRecord& v = p.model.vertices[i];
    // The texel offset is row-major at 4 bytes each. With width 4000, x 10 and y 2 it is
    // (2*4000+10)*4 = 32040. A null image disables both dumping and recolouring.
    const uint8_t* px = p.image.rgba ? p.image.rgba + (size_t(y) * p.image.width + x) * 4 : nullptr;
    if ((p.flags & DumpProjectable) && px)
        logLine(0, "%d %d %d %d %d %d %.3f %.3f", int(i), int(p.camera.index), px[0], px[1], px[2],
                (2 * px[0] + 3 * px[1] + px[2]) / 6, double(s.z * p.scale), double(dot));
    if (p.flags & UndeleteColorable) p.model.vertexFlags[i] &= uint8_t(~kVertexDeleted);
    if (p.flags & MarkProjectable) p.model.vertexFlags[i] |= kVertexSelected;
    if (!(p.flags & RecolorProjectable) || !px) return;
    if (p.blend) {
        uint8_t colour[3];
        // Blending samples the colour at the sub-pixel position u, v, while direct recolouring
        // copies the texel at the integer pixel.
        colourAt(p.image.rgba, p.image.width, p.image.height, s.u, s.v, colour);
        p.blend->add(i, sampleWeight(p, v, x, y, s.z), colour);
    } else {
        v.r = px[0];
        v.g = px[1];
        v.b = px[2];
    }
}

void unprojectable(Pass& p, uint32_t i, uint8_t grey) {
    // When both flags are set, deletion takes precedence and the vertex is not greyed.
    if (p.flags & DeleteUnprojectable) {
        p.model.vertexFlags[i] |= kVertexDeleted;
    } else if (p.flags & GrayUnprojectable) {
        VertexRecord& v = p.model.vertices[i];
        v.r = v.g = v.b = grey;
    }
}

// The vertex's pixel; false outside the map. With the map, the second look found it.
bool pixelOf(const Pass& p, uint32_t i, const ScreenVertex& s, unsigned& x, unsigned& y) {
    // Without the map, the pixel comes from the projection. With it, it comes from the pixel the
    // second look recorded, and kNoPixel means that look found none.
    if (!p.useMap) return p.map.pixelOf(s, x, y);
    const uint32_t pixel = p.own.sight[i].pixel;
    if (pixel == kNoPixel) return false;
    // Row-major index: with width 4000, pixel 8010 gives x 10 and y 2.
    x = pixel % p.map.width();
    y = pixel / p.map.width();
    return true;
}

// Whether the depth map shows other surface, nearer by more than the tolerance, at the
// vertex's pixel (see nvm/OwnSurface.h): a candidate of the second look that it did not
// find seen.
bool hidden(const Pass& p, uint32_t i, float z) {
    // Only a vertex the second look made a candidate (slot >= 0) can be hidden, and only if
    // seenAgain does not confirm it at depth z.
    return p.useMap && p.own.sight[i].slot >= 0 && !seenAgain(p.own, i, z, p.limits.tol);
}

// The order of the tests decides which grey an unprojectable vertex gets. The cursor test runs
// before the normal test, so a vertex facing away can still match the cursor.
void classify(Pass& p, uint32_t i, const ScreenVertex& s) {
    // The negated comparison also rejects a depth of 0, which projectPoint marks with NaN u and v,
    // whenever zMin is not negative.
    if (!(s.z > p.limits.zMin)) return unprojectable(p, i, kGreyTooClose);
    unsigned x, y;
    if (!pixelOf(p, i, s, x, y)) return unprojectable(p, i, kGreyOutside);
    if (hidden(p, i, s.z) || (p.limits.zMax > 0 && s.z > p.limits.zMax))
        return unprojectable(p, i, kGreyHidden);
    if (p.flags & ThrowCursor) cursorTest(p, i, x, y, s.z);
    const VertexRecord& v = p.model.vertices[i];
    const float dot = p.viewDir[0] * v.nx + p.viewDir[1] * v.ny + p.viewDir[2] * v.nz;
    if (dot < p.limits.minDot || dot > p.limits.maxDot) return unprojectable(p, i, kGreyFacingAway);
    projectable(p, i, x, y, s, dot);
}

// The depth image is the map drawn with the generous fill (nvm/DepthMap.h).
void saveDepths(const velModel& model, const Limits& l, bool useMap, const char* path,
                ReprojectWorkspace& work) {
    // Redrawing with the generous fill overwrites the visibility map, so settled is cleared and
    // the next classification takes the second look again.
    if (useMap) {
        work.map.reset(work.map.width(), work.map.height());
        work.settled = false;
        buildDepthMap(model, l, work, true);
    }
    // Under no-map this saves the map as fillDepthMap left it, with no faces drawn.
    saveDepthImage(work.map, l.zMax, path, work.depthImage);
}

void summarise(const ReprojectCamera& camera, int seen, std::string& out) {
    // The line is bounded by kLogSlotBytes; snprintf cuts off a longer file name.
    char line[kLogSlotBytes];
    std::snprintf(line, sizeof line, "Cam %d file %s sees %d features", int(camera.index),
                  camera.fileName.c_str(), seen);
    logLine(0, "%s", line);
    out += line;
    out += "\r\n";
}

void finishCursor(velModel& model, const ReprojectCamera& camera, CursorMatches& m,
                  ReprojectOutcome& out) {
    // The caller calls this only when best >= 0.
    const VertexRecord& best = model.vertices[m.best];
    logLine(2, "Best match is at pixel pos %.3f %.3f, dist %.2f, vert #%d at %f %f %f",
            double(m.bestX), double(m.bestY), std::sqrt(double(m.bestDist2)), m.best,
            double(best.x), double(best.y), double(best.z));
    out.bestVertex = m.best;
    std::unique_ptr<float[]> t;
    // A transform is fitted only from more than 4 image/model pairs. The pairs are moved into the
    // fit, so the matches no longer hold them.
    if (m.image.size() > 4) t = findBetween(std::move(m.image), std::move(m.model));
    if (t) {
        const float cx = camera.cursor[0], cy = camera.cursor[1];
        // t is read as a column-major 4x4 matrix applied to the cursor point (cx, cy, 0, 1), which
        // gives the marker in model coordinates.
        model.markerPoint = {t[0] * cx + t[4] * cy + t[12], t[1] * cx + t[5] * cy + t[13],
                             t[2] * cx + t[6] * cy + t[14], 1};
        logLine(2, "Reprojection obtained through SVD, interpolated to: %.2f %.2f %.2f",
                double(model.markerPoint.x), double(model.markerPoint.y),
                double(model.markerPoint.z));
        return;
    }
    // Without a fit, the cursor moves to the best vertex's image position and the marker is placed
    // on that vertex.
    out.cursorMoved = true;
    out.cursor[0] = m.bestX;
    out.cursor[1] = m.bestY;
    model.markerPoint = {best.x, best.y, best.z, 1};
}

}  // namespace

float modelScale(const velModel& model) {
    const float* a = model.affineMatrix;
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

ScreenVertex projectPoint(const ReprojectCamera& camera, float width, float height, float x,
                          float y, float z) {
    // The offset from the camera centre is rotated by the rows of R; the third row gives the
    // depth. With focal 1000, camera coordinates (1, 0, 10) and width 4000, u is 1*1000/10+2000 =
    // 2100.
    const float d[3] = {x - camera.centre[0], y - camera.centre[1], z - camera.centre[2]};
    const float* r0 = camera.rows[0];
    const float* r1 = camera.rows[1];
    const float* r2 = camera.rows[2];
    const float depth = r2[0] * d[0] + r2[1] * d[1] + r2[2] * d[2];
    // Only a depth of exactly 0 is special-cased. Negative depths, behind the camera, are returned
    // as they are and rejected by the zMin test.
    if (depth == 0)
        return {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                0};
    const float u = (r0[0] * d[0] + r0[1] * d[1] + r0[2] * d[2]) * camera.focal / depth + width / 2;
    const float v =
        (r1[0] * d[0] + r1[1] * d[1] + r1[2] * d[2]) * camera.focal / depth + height / 2;
    return {u, v, depth};
}

void logRescaledParameters(const velModel& model, const ReprojectionParams& params) {
    const Limits l = limitsFor(model, params);
    logLine(2, "Rescaled parameters for reprojection: z = %g ... %g +/- %g", double(l.zMin),
            double(l.zMax), double(l.tol));
}

unsigned fillDepthMap(const velModel& model, const ReprojectCamera& camera, unsigned width,
                      unsigned height, const ReprojectionParams& params, unsigned flags,
                      ReprojectWorkspace& work) {
    const bool useMap = !(flags & NoMap);
    work.map.reset(width, height);
    // The map and the projections change here, so any earlier second look no longer applies.
    work.settled = false;
    // Only without a map may the projection be restricted to the selection, since drawing faces
    // needs the projection of every vertex.
    projectVertices(model, camera, work.map, !useMap && (flags & SelectionOnly), work.projected);
    return useMap ? buildDepthMap(model, limitsFor(model, params), work, false) : 0;
}

void settleVisibility(const velModel& model, const ReprojectionParams& params, unsigned flags,
                      ReprojectWorkspace& work) {
    const Limits limits = limitsFor(model, params);
    // The second look uses the same face range and tolerance that drew the map.
    lookAgain(model, work.map, work.projected, faceRange(limits), limits.tol, flags & SelectionOnly,
              work.own);
    work.settled = true;
}

ReprojectOutcome classifyVertices(velModel& model, const ReprojectCamera& camera,
                                  const ReprojectImage& image, const ReprojectionParams& params,
                                  unsigned flags, const char* depthFile, ReprojectWorkspace& work) {
    ReprojectOutcome out;
    const Limits limits = limitsFor(model, params);
    float dir[3] = {camera.viewDir[0], camera.viewDir[1], camera.viewDir[2]};
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (length > 0)
        for (float& c : dir) c /= length;
    const bool useMap = !(flags & NoMap);
    if (useMap && !work.settled) settleVisibility(model, params, flags, work);
    CursorMatches matches;
    Pass pass{model,
              camera,
              image,
              limits,
              dir,
              flags,
              useMap,
              work.map,
              work.own,
              modelScale(model),
              work.blending ? &work.blend : nullptr,
              matches};
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if ((flags & SelectionOnly) && !(model.vertexFlags[i] & kVertexSelected)) continue;
        classify(pass, i, work.projected[i]);
    }
    out.seenCount = pass.seen;
    if (flags & Summary) summarise(camera, pass.seen, work.summary);
    // The depth image is saved after classification because saveDepths may redraw the map the
    // classification reads.
    if (depthFile && *depthFile) saveDepths(model, limits, useMap, depthFile, work);
    if ((flags & ThrowCursor) && matches.best >= 0) finishCursor(model, camera, matches, out);
    // Set whenever either flag could have changed colours, even if no vertex was touched.
    if (flags & (RecolorProjectable | GrayUnprojectable)) model.flags |= HasColors;
    return out;
}

ReprojectOutcome reprojectModel(velModel& model, const ReprojectCamera& camera,
                                const ReprojectImage& image, const ReprojectionParams& params,
                                unsigned flags, const char* depthFile, ReprojectWorkspace& work) {
    unsigned triangles =
        fillDepthMap(model, camera, image.width, image.height, params, flags, work);
    if (!(flags & NoMap)) logLine(1, "Constructed depth map using %d triangles", int(triangles));
    ReprojectOutcome out = classifyVertices(model, camera, image, params, flags, depthFile, work);
    // The triangle count comes from fillDepthMap, so it is filled in here rather than by
    // classifyVertices.
    out.triangles = triangles;
    return out;
}
