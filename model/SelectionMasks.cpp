/*
 * Supplies the mask primitives that the selection commands combine, each walking a vertex's range
 * of the edge array through edgePointers. Masks are read through bit 0 only and growMask writes by
 * OR-ing bit 0, so other bits of the flag bytes survive. The breadth-first floods use a ring queue
 * that keeps its capacity from one search to the next.
 */
#include "model/SelectionMasks.h"

#include <cmath>
#include <cstring>

#include "engine/MessageLog.h"

namespace {

float edgeLength(const VertexRecord& a, const VertexRecord& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Next index at or after i whose byte is non-zero, or end; skips eight clear bytes at a
// time.
uint32_t nextMarked(const uint8_t* mask, uint32_t i, uint32_t end) {
    // Bytes are tested singly up to an index that is a multiple of 8, then eight at once through
    // memcpy into a 64-bit word; the last loop finds the exact byte in the first non-zero block or
    // the tail.
    while (i < end && (i & 7u)) {
        if (mask[i]) return i;
        ++i;
    }
    while (i + 8 <= end) {
        uint64_t block;
        std::memcpy(&block, mask + i, 8);
        if (block) break;
        i += 8;
    }
    while (i < end && !mask[i]) ++i;
    return i;
}

}  // namespace

void VertexQueue::push(uint32_t v) {
    // When full, the items are copied in queue order into a ring twice the size and head_ returns
    // to 0: the 1025th push grows 1024 slots to 2048.
    if (size_ == ring_.size()) {
        std::vector<uint32_t> larger(ring_.size() * 2);
        for (size_t k = 0; k < size_; ++k) larger[k] = ring_[(head_ + k) % ring_.size()];
        ring_.swap(larger);
        head_ = 0;
    }
    ring_[(head_ + size_) % ring_.size()] = v;
    ++size_;
}

uint32_t VertexQueue::pop() {
    // The queue must not be empty; floodMarked tests empty() before each pop.
    const uint32_t v = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --size_;
    return v;
}

VertexMask unmarkedNeighbourRing(const velModel& model, const uint8_t* mask) {
    VertexMask ring(model.vertexCount, 0);
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        // Only bit 0 counts, so a deleted but unselected neighbour joins the ring.
        if (!(mask[i] & 1)) continue;
        const EdgePointer range = model.edgePointers[i];
        for (int32_t e = range.first; e < range.first + range.count; ++e) {
            const uint32_t j = model.edges[e].to;
            if (!(mask[j] & 1)) ring[j] = 1;
        }
    }
    return ring;
}

int growMask(const velModel& model, uint8_t* mask, float radius) {
    const uint32_t n = model.vertexCount;
    std::vector<float> remaining(n, 0.0f);
    VertexMask active(n, 0);
    uint32_t lo = n, hi = 0;  // active vertices lie in [lo, hi)
    for (uint32_t i = 0; i < n; ++i) {
        if (!(mask[i] & 1)) continue;
        // remaining is the path length still allowed from a vertex: radius at marked vertices, 0
        // elsewhere.
        remaining[i] = radius;
        active[i] = 1;
        if (lo == n) lo = i;
        hi = i + 1;
    }
    int pass = 0;
    for (;;) {
        ++pass;
        uint32_t changes = 0;
        uint32_t nextLo = n, nextHi = 0;
        for (uint32_t i = nextMarked(active.data(), lo, hi); i < hi;
             i = nextMarked(active.data(), i + 1, hi)) {
            active[i] = 0;
            const float h = remaining[i];
            const EdgePointer range = model.edgePointers[i];
            for (int32_t e = range.first; e < range.first + range.count; ++e) {
                const uint32_t j = model.edges[e].to;
                const float g = edgeLength(model.vertices[i], model.vertices[j]);
                // A neighbour is marked only when this path leaves it more budget than it holds;
                // unreached vertices hold 0, so radius 1 across an edge of 1 leaves 0, which is
                // not above 0, and marks nothing.
                if (!(h >= g) || !(remaining[j] < h - g)) continue;
                remaining[j] = h - g;
                active[j] = 1;
                mask[j] |= 1;
                ++changes;
                if (j > i) {
                    if (j >= hi) hi = j + 1;  // reached later in this same pass
                } else {
                    nextLo = std::min(nextLo, j);
                    nextHi = std::max(nextHi, j + 1);
                }
            }
        }
        logLine(2, "Marking radius %g, iter %d changed %d", double(radius), pass, int(changes));
        // The pass count returned is at least 1, the last pass being the one that changed nothing.
        if (changes == 0) break;
        // Vertices woken behind the sweep wait for the next pass; those ahead of it were
        // already handled in this one.
        lo = nextLo;
        hi = nextHi;
    }
    return pass;
}

bool componentOfMask(const velModel& model, const uint8_t* mask, VertexMask& out) {
    const uint32_t n = model.vertexCount;
    uint32_t start = 0;
    while (start < n && !(mask[start] & 1)) ++start;
    if (start == n) return false;
    out.assign(n, 0);
    out[start] = 1;
    VertexQueue queue;
    floodMarked(model, mask, start, queue, [&out](uint32_t j) {
        if (out[j]) return false;
        out[j] = 1;
        return true;
    });
    return true;
}
