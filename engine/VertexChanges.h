#pragma once
// Which vertices of a model one edit changed, kept compactly for the edit journal. The
// vertices are cut into blocks of 65,536; a block with any change keeps whichever of
// three forms is smallest: a bitmap (8 KiB), its changed offsets (2 bytes each) or its
// runs of changed vertices (4 bytes each). Half of a model deleted at random costs a
// quarter of a byte per changed vertex, a deleted region a few bytes in all.
//
// Built once from a bitmap over all vertices (bit i of byte i / 8 for vertex i) and never
// changed after; visits the changed vertices in ascending order.
#include <cstddef>
#include <cstdint>
#include <vector>

class VertexChanges {
public:
    static constexpr uint32_t kBlockShift = 16;
    static constexpr uint32_t kBlockVertices = 1u << kBlockShift;

    VertexChanges() = default;
    // bits: (vertexCount + 7) / 8 bytes, bits past vertexCount clear.
    VertexChanges(const uint8_t* bits, uint32_t vertexCount);

    uint64_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Heap bytes held, for the journal's memory bound.
    size_t bytes() const;

    // Calls visit(index) for each changed vertex, ascending.
    template <class Visit>
    void forEach(Visit visit) const;
    // Flips `mask` in flags[i] of every changed vertex i.
    void flipFlags(uint8_t* flags, uint8_t mask) const;

private:
    enum Form : uint8_t { Bitmap, Offsets, Runs };
    struct Block {
        uint32_t number;  // first vertex >> kBlockShift
        Form form;
        uint32_t start;  // first uint16 of the form's data in data_
        uint32_t size;   // uint16 entries
    };
    void addBlock(uint32_t number, const uint8_t* bits, uint32_t vertices);
    template <class Visit>
    void forEachInBlock(const Block& b, Visit visit) const;

    std::vector<Block> blocks_;
    std::vector<uint16_t> data_;
    uint64_t count_ = 0;
    uint32_t vertexCount_ = 0;
};

template <class Visit>
void VertexChanges::forEachInBlock(const Block& b, Visit visit) const {
    const uint32_t base = b.number << kBlockShift;
    const uint16_t* d = data_.data() + b.start;
    if (b.form == Offsets) {
        for (uint32_t k = 0; k < b.size; ++k) visit(base + d[k]);
    } else if (b.form == Runs) {
        for (uint32_t k = 0; k < b.size; k += 2)
            for (uint32_t i = d[k], end = i + d[k + 1] + 1u; i < end; ++i) visit(base + i);
    } else {
        for (uint32_t w = 0; w < b.size; ++w)
            for (uint32_t bits = d[w]; bits; bits &= bits - 1)
                visit(base + 16 * w + uint32_t(__builtin_ctz(bits)));
    }
}

template <class Visit>
void VertexChanges::forEach(Visit visit) const {
    for (const Block& b : blocks_) forEachInBlock(b, visit);
}
