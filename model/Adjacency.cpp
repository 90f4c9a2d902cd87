#include "model/Adjacency.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/MessageLog.h"
#include "model/Progress.h"

namespace {

template <typename T>
T* allocateOrDie(size_t count) {
    // Never ask for 0 bytes: a null buffer would read as "no list built yet".
    void* block = std::malloc(std::max<size_t>(count, 1) * sizeof(T));
    if (!block) std::abort();
    return static_cast<T*>(block);
}

// Neighbour ranges are a dozen entries on an ordinary mesh; insertion sort wins there,
// hubs of non-manifold fans go to std::sort.
void sortRange(EdgeRecord* first, int32_t count) {
    if (count > 32) {
        std::sort(first, first + count,
                  [](const EdgeRecord& l, const EdgeRecord& r) { return l.to < r.to; });
        return;
    }
    for (int32_t i = 1; i < count; ++i) {
        const EdgeRecord item = first[i];
        int32_t j = i;
        for (; j > 0 && first[j - 1].to > item.to; --j) first[j] = first[j - 1];
        first[j] = item;
    }
}

// Counting sort by `from`: the pointer buffer first holds per-vertex counts, then start
// offsets, and its count fields serve as fill cursors. No other per-vertex array is
// needed. False, with every range empty, when a face names a vertex the model lacks.
bool countEntries(velModel& model, ProgressMeter& meter) {
    EdgePointer* ptr = model.edgePointers;
    const uint32_t n = model.vertexCount;
    for (uint32_t v = 0; v < n; ++v) ptr[v] = {0, 0};
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        if (meter.due(f)) meter.report(f + 1);
        const FaceRecord& face = model.faces[f];
        if (face.a >= n || face.b >= n || face.c >= n) {
            for (uint32_t v = 0; v < n; ++v) ptr[v] = {0, 0};
            return false;
        }
        ptr[face.a].count += 2;
        ptr[face.b].count += 2;
        ptr[face.c].count += 2;
    }
    return true;
}

void scatterEdges(velModel& model, ProgressMeter& meter) {
    EdgePointer* ptr = model.edgePointers;
    int32_t offset = 0;
    for (uint32_t v = 0; v < model.vertexCount; ++v) {
        ptr[v].first = offset;
        offset += ptr[v].count;
        ptr[v].count = 0;
    }
    EdgeRecord* edges = model.edges;
    auto put = [&](uint32_t from, uint32_t to) {
        EdgePointer& p = ptr[from];
        edges[p.first + p.count++] = {from, to};
    };
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        if (meter.due(f)) meter.report(uint64_t{model.faceCount} + f + 1);
        const FaceRecord& face = model.faces[f];
        put(face.a, face.b);
        put(face.a, face.c);
        put(face.b, face.a);
        put(face.b, face.c);
        put(face.c, face.a);
        put(face.c, face.b);
    }
}

}  // namespace

void buildAdjacency(velModel& model) {
    const uint64_t entries = uint64_t(model.faceCount) * 6;
    // Ranges are 32-bit signed; a face list too large for them gets no list at all (and
    // no attempt at a buffer of that size).
    const bool tooLarge = entries > uint64_t(INT32_MAX);
    if (!model.edges) {
        const uint64_t room = tooLarge ? 0 : entries;
        model.edges = allocateOrDie<EdgeRecord>(room);
        logLine(1, "Allocated edge buffer: %d MB", int((room * sizeof(EdgeRecord)) >> 20));
    }
    if (!model.edgePointers) {
        model.edgePointers = allocateOrDie<EdgePointer>(model.vertexCount);
        logLine(1, "Allocated edge pointer buffer: %d MB",
                int((uint64_t(model.vertexCount) * sizeof(EdgePointer)) >> 20));
    }
    model.edgeCount = 0;
    if (tooLarge) {
        for (uint32_t v = 0; v < model.vertexCount; ++v) model.edgePointers[v] = {0, 0};
        logError("Too many faces for an adjacency list: %u", model.faceCount);
        return;
    }
    logLine(1, "Building adjacency list");
    // Counted as two passes over the faces and one over the vertices.
    ProgressMeter meter(kStepAdjacency, uint64_t{model.faceCount} * 2 + model.vertexCount);
    if (!countEntries(model, meter)) {
        logError("Face refers to a vertex beyond %u; no adjacency list", model.vertexCount);
        return;
    }
    scatterEdges(model, meter);
    model.edgeCount = uint32_t(entries);
    logLine(1, "Sorting adjacency list (%d items).", int(model.edgeCount));
    for (uint32_t v = 0; v < model.vertexCount; ++v) {
        if (meter.due(v)) meter.report(uint64_t{model.faceCount} * 2 + v + 1);
        sortRange(model.edges + model.edgePointers[v].first, model.edgePointers[v].count);
    }
    logLine(1, "Assigning adjacency lists");
}

void ensureAdjacency(velModel& model) {
    if (!model.edges || !model.edgePointers) buildAdjacency(model);
}
