#include "model/Adjacency.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/MessageLog.h"

namespace {

template <typename T>
T* allocateOrDie(size_t count) {
    // Never ask for 0 bytes: a null buffer would read as "no list built yet".
    void* block = std::malloc(std::max<size_t>(count, 1) * sizeof(T));
    if (!block) std::abort();
    return static_cast<T*>(block);
}

bool facesInRange(const velModel& model) {
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const FaceRecord& face = model.faces[f];
        if (face.a >= model.vertexCount || face.b >= model.vertexCount ||
            face.c >= model.vertexCount)
            return false;
    }
    return true;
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
// offsets, and its count fields serve as fill cursors.
void scatterEdges(velModel& model) {
    EdgePointer* ptr = model.edgePointers;
    for (uint32_t v = 0; v < model.vertexCount; ++v) ptr[v] = {0, 0};
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const FaceRecord& face = model.faces[f];
        ptr[face.a].count += 2;
        ptr[face.b].count += 2;
        ptr[face.c].count += 2;
    }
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
    if (!model.edges) {
        model.edges = allocateOrDie<EdgeRecord>(entries);
        logLine(1, "Allocated edge buffer: %d MB", int((entries * sizeof(EdgeRecord)) >> 20));
    }
    if (!model.edgePointers) {
        model.edgePointers = allocateOrDie<EdgePointer>(model.vertexCount);
        logLine(1, "Allocated edge pointer buffer: %d MB",
                int((uint64_t(model.vertexCount) * sizeof(EdgePointer)) >> 20));
    }
    for (uint32_t v = 0; v < model.vertexCount; ++v) model.edgePointers[v] = {0, 0};
    model.edgeCount = 0;

    // Ranges are 32-bit signed; a face list too large for them, or faces naming vertices
    // the model does not have, leave every range empty.
    if (entries > uint64_t(INT32_MAX)) {
        logError("Too many faces for an adjacency list: %u", model.faceCount);
        return;
    }
    if (!facesInRange(model)) {
        logError("Face refers to a vertex beyond %u; no adjacency list", model.vertexCount);
        return;
    }

    logLine(1, "Building adjacency list");
    scatterEdges(model);
    model.edgeCount = uint32_t(entries);
    logLine(1, "Sorting adjacency list (%d items).", int(model.edgeCount));
    for (uint32_t v = 0; v < model.vertexCount; ++v)
        sortRange(model.edges + model.edgePointers[v].first, model.edgePointers[v].count);
    logLine(1, "Assigning adjacency lists");
}

void ensureAdjacency(velModel& model) {
    if (!model.edges || !model.edgePointers) buildAdjacency(model);
}
