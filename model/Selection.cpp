/*
 * Carries out the selection commands on a model's per-vertex flag bytes, using the SelectionMasks
 * routines over the adjacency list. Each command that walks edges calls ensureAdjacency before
 * checking for an empty model. A command that changes flags then calls the renderer, if one is
 * attached: modelChanged after deleted bits change, selectionChanged otherwise. Distances come in
 * world units and are divided by the affine matrix's scale to get model-unit radii, while the
 * component dump only reads flags.
 */
#include "model/Selection.h"

#include <cmath>
#include <vector>

#include "engine/MessageLog.h"
#include "model/Adjacency.h"
#include "model/SelectionMasks.h"
#include "model/Transform.h"
#include "render/velRenderer.h"

namespace {

void notifySelection(velModel& model) {
    if (model.renderer) model.renderer->selectionChanged(&model);
}
void notifyModel(velModel& model) {
    if (model.renderer) model.renderer->modelChanged(&model);
}

// Growth radius in model units for a distance in world units.
float modelRadius(const velModel& model, float worldDistance) {
    // A scale that is zero, negative or NaN gives an infinite radius, so growth is then limited
    // only by connectivity; scale 2 turns 1 world unit into 0.5 model units.
    const float s = matrixScale(model.affineMatrix);
    return s > 0.0f ? worldDistance / s : INFINITY;
}

// Replaces the whole flag bytes by a mask: marked vertices selected, all else clear
// (deleted marks included).
void flagsFromMask(velModel& model, const VertexMask& mask) {
    for (uint32_t i = 0; i < model.vertexCount; ++i) model.vertexFlags[i] = mask[i] ? 1 : 0;
}

// Grows the ring of unselected neighbours by radius, then clears the selected bit of every vertex
// it reached, so selected vertices closer than radius along edges to the ring are dropped.
void shrink(velModel& model, float radius) {
    VertexMask ring = unmarkedNeighbourRing(model, model.vertexFlags);
    growMask(model, ring.data(), radius);
    for (uint32_t i = 0; i < model.vertexCount; ++i)
        if (ring[i] & 1) model.vertexFlags[i] &= uint8_t(~kVertexSelected);
}

// Half the length of the cross product of two edge vectors, computed in double, so the result is
// in squared model units.
double triangleArea(const velModel& model, const FaceRecord& f) {
    const VertexRecord &a = model.vertices[f.a], &b = model.vertices[f.b], &c = model.vertices[f.c];
    const double u[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double v[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double x = u[1] * v[2] - u[2] * v[1];
    const double y = u[2] * v[0] - u[0] * v[2];
    const double z = u[0] * v[1] - u[1] * v[0];
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

// Label of a vertex outside every selected component, and of one not yet reached.
constexpr uint32_t kNoComponent = 0xffffffffu;

// Labels the selected components in the order of their lowest vertex, the order in
// which repeatedly popping the lowest component would find them.
uint32_t labelComponents(const velModel& model, std::vector<uint32_t>& label) {
    label.assign(model.vertexCount, kNoComponent);
    uint32_t components = 0;
    VertexQueue queue;
    for (uint32_t start = 0; start < model.vertexCount; ++start) {
        if (!(model.vertexFlags[start] & kVertexSelected) || label[start] != kNoComponent) continue;
        label[start] = components;
        floodMarked(model, model.vertexFlags, start, queue, [&label, components](uint32_t j) {
            // Only selected vertices reach the claim and a labelled one is refused, so each vertex
            // is labelled once and labels run 0, 1, 2 in order of lowest index.
            if (label[j] != kNoComponent) return false;
            label[j] = components;
            return true;
        });
        ++components;
    }
    return components;
}

}  // namespace

void selectionDelete(velModel& model) {
    if (model.vertexCount == 0) return;
    // The selected bit is kept, so these vertices stay selected while deleted; no vertex data is
    // removed.
    for (uint32_t i = 0; i < model.vertexCount; ++i)
        if (model.vertexFlags[i] & kVertexSelected) model.vertexFlags[i] |= kVertexDeleted;
    notifyModel(model);
}

void selectionUndeleteAll(velModel& model) {
    if (model.vertexCount == 0) return;
    // Only selected vertices lose the deleted bit; deleted vertices outside the selection keep it.
    for (uint32_t i = 0; i < model.vertexCount; ++i)
        if (model.vertexFlags[i] & kVertexSelected)
            model.vertexFlags[i] &= uint8_t(~kVertexDeleted);
    notifyModel(model);
}

void selectionReset(velModel& model) {
    if (model.vertexCount == 0) return;
    for (uint32_t i = 0; i < model.vertexCount; ++i)
        model.vertexFlags[i] &= uint8_t(~kVertexSelected);
    notifySelection(model);
}

void selectionGrow(velModel& model, float distance) {
    // False for 0 and for NaN, so neither changes anything nor notifies.
    if (!(distance > 0.0f || distance < 0.0f)) return;
    ensureAdjacency(model);
    if (model.vertexCount == 0) return;
    const float radius = modelRadius(model, std::fabs(distance));
    if (distance > 0.0f) growMask(model, model.vertexFlags, radius);
    else shrink(model, radius);
    notifySelection(model);
}

void selectionWalkEdge(velModel& model, int steps) {
    ensureAdjacency(model);
    if (model.vertexCount == 0 || steps < 1) return;
    uint8_t* flags = model.vertexFlags;
    // Further repetitions would visit the same neighbours and mark nothing new.
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (!(flags[i] & kVertexSelected)) continue;
        const EdgePointer range = model.edgePointers[i];
        const EdgeRecord* e = model.edges + range.first;
        // Consecutive entries with the same target form a run, and only a target met once is
        // marked: targets 4, 4, 7 mark vertex 7 alone. A vertex marked with an index above i is
        // reached later in this same loop and walks on from there.
        for (int32_t k = 0; k < range.count;) {
            int32_t run = 1;
            while (k + run < range.count && e[k + run].to == e[k].to) ++run;
            if (run == 1) flags[e[k].to] |= kVertexSelected;
            k += run;
        }
    }
    notifySelection(model);
}

void selectionBoundary(velModel& model) {
    ensureAdjacency(model);
    if (model.vertexCount == 0) return;
    // Every flag byte is rewritten: the ring just outside the old selection becomes the whole
    // selection.
    flagsFromMask(model, unmarkedNeighbourRing(model, model.vertexFlags));
    notifySelection(model);
}

void selectionComponent(velModel& model) {
    ensureAdjacency(model);
    if (model.vertexCount == 0) return;
    VertexMask component;
    // With nothing selected the flags stay as they are and no notification is sent.
    if (!componentOfMask(model, model.vertexFlags, component)) return;
    flagsFromMask(model, component);
    notifySelection(model);
}

void selectionDumpComponents(velModel& model, const char* prefix) {
    ensureAdjacency(model);
    if (model.vertexCount == 0) return;
    std::vector<uint32_t> label;
    const uint32_t components = labelComponents(model, label);
    if (components == 0) return;

    std::vector<double> area(components, 0.0);
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const FaceRecord& face = model.faces[f];
        // A face adds to a component only when all three corners carry its label; faces across the
        // selection's edge add nothing.
        const uint32_t l = label[face.a];
        if (l != kNoComponent && label[face.b] == l && label[face.c] == l)
            area[l] += triangleArea(model, face);
    }
    // Vertices grouped by component, ascending within each (counting sort).
    std::vector<uint32_t> start(components + 1, 0);
    // Labels 1, 0, 1 count start = {0, 1, 2}, the prefix sums give {0, 1, 3}, and members becomes
    // {1, 0, 2}: vertex 1 for component 0, then vertices 0 and 2 for component 1.
    for (uint32_t i = 0; i < model.vertexCount; ++i)
        if (label[i] != kNoComponent) ++start[label[i] + 1];
    for (uint32_t c = 0; c < components; ++c) start[c + 1] += start[c];
    std::vector<uint32_t> members(start[components]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < model.vertexCount; ++i)
        if (label[i] != kNoComponent) members[fill[label[i]]++] = i;

    const double s = matrixScale(model.affineMatrix);
    for (uint32_t c = 0; c < components; ++c) {
        // Area scales with the square of the matrix scale; a component whose world area is not
        // above 1e-8, NaN included, is not logged at all.
        const double worldArea = area[c] * s * s;
        if (!(worldArea > 1e-8)) continue;
        logLine(0, "patch %.8f %s", worldArea, prefix ? prefix : "");
        for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
            const uint32_t i = members[k];
            const VertexRecord& v = model.vertices[i];
            logLine(0, "%d %d %d %d", int(i), v.r, v.g, v.b);
        }
    }
}
