// The decoder's large blocks: obtained through allocFn and given back through releaseFn,
// or, with recycleBlocks, kept from one image to the next and handed out again, each
// request getting the smallest kept block that holds it. A block the decoder has no
// free slot to track is released when done with, as without recycling.
#include <utility>

#include "jpeg/JpegDecoder.h"

void* JpegDecoder::allocate(size_t bytes) {
    if (!recycleBlocks) return allocFn(bytes);
    Block b = takeKept(bytes);
    if (!b.p) b = Block{allocFn(bytes), bytes};
    if (!b.p) return nullptr;
    for (Block& live : liveBlocks_) {
        if (!live.p) {
            live = b;
            break;
        }
    }
    return b.p;
}

JpegDecoder::Block JpegDecoder::takeKept(size_t bytes) {
    Block* best = nullptr;
    for (Block& k : keptBlocks_)
        if (k.p && k.capacity >= bytes && (!best || k.capacity < best->capacity)) best = &k;
    if (!best) return Block{nullptr, 0};
    return std::exchange(*best, Block{nullptr, 0});
}

void JpegDecoder::freeBlock(void* p) {
    if (!p) return;
    for (Block& live : liveBlocks_) {
        if (live.p != p) continue;
        Block b = std::exchange(live, Block{nullptr, 0});
        if (!recycleBlocks) break;
        keep(b);
        return;
    }
    releaseFn(p);
}

// With every slot taken the smallest block, kept or new, goes: large ones are the ones
// worth keeping.
void JpegDecoder::keep(Block b) {
    Block* smallest = nullptr;
    for (Block& k : keptBlocks_) {
        if (!k.p) {
            k = b;
            return;
        }
        if (!smallest || k.capacity < smallest->capacity) smallest = &k;
    }
    if (smallest->capacity < b.capacity) std::swap(*smallest, b);
    releaseFn(b.p);
}

void JpegDecoder::dropImage() {
    for (JpegComponent& c : comps) {
        freeBlock(c.plane);
        c.plane = nullptr;
    }
    freeBlock(rgb);
    rgb = nullptr;
}

void JpegDecoder::release() {
    dropImage();
    for (Block& k : keptBlocks_) {
        if (k.p) releaseFn(k.p);
        k = Block{nullptr, 0};
    }
}

size_t JpegDecoder::keptBytes() const {
    size_t total = 0;
    for (const Block& k : keptBlocks_) total += k.capacity;
    return total;
}
