/*
 * Builds one immutable list of changed vertices from a full bitmap, cut into blocks of
 * kBlockVertices. The constructor hands each block to addBlock, which counts changed bits and
 * runs, picks the form needing the fewest uint16 entries, and appends those entries to the shared
 * data_. forEachInBlock and flipFlags decode the blocks in order, so vertices come out ascending.
 */
#include "engine/VertexChanges.h"

#include <array>
#include <cstring>

namespace {

// Byte k of kSpread[b] is 1 when bit k of b is set: eight flag bytes from one bitmap byte.
constexpr std::array<uint64_t, 256> makeSpread() {
    // For example, b = 5 (bits 0 and 2) gives 0x010001.
    std::array<uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if (b & (1u << k)) t[b] |= uint64_t(1) << (8 * k);
    return t;
}
constexpr std::array<uint64_t, 256> kSpread = makeSpread();

struct BlockCounts {
    uint32_t changed = 0;
    uint32_t runs = 0;
};

BlockCounts countBlock(const uint8_t* bits, uint32_t bytes) {
    BlockCounts c;
    unsigned carry = 0;  // the previous byte's last bit
    for (uint32_t k = 0; k < bytes; ++k) {
        const unsigned b = bits[k];
        c.changed += unsigned(__builtin_popcount(b));
        // This counts run starts: set bits whose lower neighbour, or the carried bit 7 of the
        // previous byte, is clear. For b = 0b0110 with carry 0 it finds one run.
        c.runs += unsigned(__builtin_popcount(b & ~((b << 1) | carry) & 0xFFu));
        // Carrying bit 7 makes a run that crosses a byte boundary count once.
        carry = b >> 7;
    }
    return c;
}

bool bitSet(const uint8_t* bits, uint32_t i) { return (bits[i >> 3] >> (i & 7)) & 1u; }

}  // namespace

VertexChanges::VertexChanges(const uint8_t* bits, uint32_t vertexCount)
    : vertexCount_(vertexCount) {
    for (uint32_t first = 0, number = 0; first < vertexCount; first += kBlockVertices, ++number) {
        const uint32_t vertices =
            vertexCount - first < kBlockVertices ? vertexCount - first : kBlockVertices;
        // kBlockVertices is a multiple of 8, so each block starts on a whole byte. Only the last
        // block may be shorter.
        addBlock(number, bits + first / 8, vertices);
    }
    // bytes() reports capacity, so the spare room is released.
    blocks_.shrink_to_fit();
    data_.shrink_to_fit();
}

void VertexChanges::addBlock(uint32_t number, const uint8_t* bits, uint32_t vertices) {
    const uint32_t bytes = (vertices + 7) / 8;
    const BlockCounts c = countBlock(bits, bytes);
    if (c.changed == 0) return;
    count_ += c.changed;
    const uint32_t bitmapWords = (bytes + 1) / 2;
    Block b{number, Bitmap, uint32_t(data_.size()), bitmapWords};
    // Offsets wins when it is no larger than both other forms. Runs wins only when strictly
    // smaller than the bitmap, and ties keep the bitmap. A full block is one run: 65,536 changed
    // and 4,096 bitmap words give Runs with 2 entries.
    if (c.changed <= bitmapWords && c.changed <= 2 * c.runs)
        b = {number, Offsets, b.start, c.changed};
    else if (2 * c.runs < bitmapWords) b = {number, Runs, b.start, 2 * c.runs};
    blocks_.push_back(b);
    if (b.form == Bitmap) {
        for (uint32_t w = 0; w < bitmapWords; ++w) {
            const uint32_t hi = 2 * w + 1 < bytes ? bits[2 * w + 1] : 0u;
            // The byte order matches forEachInBlock: bit j of word w is vertex 16w+j. An odd final
            // byte gets a zero high byte.
            data_.push_back(uint16_t(bits[2 * w] | (hi << 8)));
        }
        return;
    }
    for (uint32_t i = 0; i < vertices; ++i) {
        if (!bitSet(bits, i)) continue;
        if (b.form == Offsets) {
            data_.push_back(uint16_t(i));
            continue;
        }
        uint32_t end = i;
        while (end + 1 < vertices && bitSet(bits, end + 1)) ++end;
        data_.push_back(uint16_t(i));
        // A run is stored as its length minus one, so a full block's run of 65,536 fits as 65,535.
        data_.push_back(uint16_t(end - i));
        i = end;
    }
}

size_t VertexChanges::bytes() const {
    return blocks_.capacity() * sizeof(Block) + data_.capacity() * sizeof(uint16_t);
}

void VertexChanges::flipFlags(uint8_t* flags, uint8_t mask) const {
    for (const Block& b : blocks_) {
        const uint32_t base = b.number << kBlockShift;
        if (b.form != Bitmap) {
            forEachInBlock(b, [&](uint32_t i) { flags[i] ^= mask; });
            continue;
        }
        // Eight flags at a time where all eight exist.
        const uint16_t* d = data_.data() + b.start;
        for (uint32_t w = 0; w < b.size; ++w) {
            for (uint32_t half = 0; half < 2; ++half) {
                const unsigned byte = (unsigned(d[w]) >> (8 * half)) & 0xFFu;
                const uint32_t first = base + 16 * w + 8 * half;
                if (byte == 0) continue;
                // An 8-byte copy here would reach past flags[vertexCount_ - 1], so the bits are
                // flipped one at a time.
                if (first + 8 > vertexCount_) {
                    for (uint32_t k = 0; k < 8; ++k)
                        if (byte & (1u << k)) flags[first + k] ^= mask;
                    continue;
                }
                uint64_t eight;
                std::memcpy(&eight, flags + first, 8);
                // Each spread byte is 0 or 1, so multiplying by mask puts mask into exactly the
                // selected bytes with no carries.
                eight ^= kSpread[byte] * mask;
                std::memcpy(flags + first, &eight, 8);
            }
        }
    }
}
