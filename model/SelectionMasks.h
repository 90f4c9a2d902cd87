#pragma once
// Mask operations over the adjacency list. A mask has one byte per vertex of which only
// bit 0 counts; the vertex flag bytes serve as a mask of the selection. The model's
// adjacency list must be built (ensureAdjacency).
#include <cstdint>
#include <vector>

#include "model/velModel.h"

using VertexMask = std::vector<uint8_t>;

// Vertices not in the mask that neighbour one that is.
VertexMask unmarkedNeighbourRing(const velModel& model, const uint8_t* mask);

// Marks (bit 0) every vertex whose shortest edge path from a marked vertex is strictly
// shorter than radius (model units). Relaxes in ascending in-order passes until a pass
// changes nothing; returns the number of passes.
int growMask(const velModel& model, uint8_t* mask, float radius);

// The vertices reached by breadth-first search through marked vertices from the
// lowest-index marked one; false (and `out` untouched) when nothing is marked.
bool componentOfMask(const velModel& model, const uint8_t* mask, VertexMask& out);

// First-in first-out queue of vertex indices in a ring that doubles when full.
class VertexQueue {
public:
    VertexQueue() : ring_(1024) {}
    bool empty() const { return size_ == 0; }
    void push(uint32_t v);
    uint32_t pop();

private:
    std::vector<uint32_t> ring_;
    size_t head_ = 0, size_ = 0;
};

// Breadth-first search from start (which the caller has claimed) through the vertices
// the mask marks: claim(j) is called for each marked neighbour reached and returns true
// when it takes j, which was not taken before; the search goes on from the vertices
// taken. The queue, empty on entry and on return, may serve many searches.
template <typename Claim>
void floodMarked(const velModel& model, const uint8_t* mask, uint32_t start, VertexQueue& queue,
                 Claim claim) {
    queue.push(start);
    while (!queue.empty()) {
        const uint32_t i = queue.pop();
        const EdgePointer range = model.edgePointers[i];
        for (int32_t e = range.first; e < range.first + range.count; ++e) {
            const uint32_t j = model.edges[e].to;
            if ((mask[j] & 1) && claim(j)) queue.push(j);
        }
    }
}
