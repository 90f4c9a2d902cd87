#pragma once
// A forged baseline JPEG for size-bomb tests: any frame size, any amount of data.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace forged {

inline void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v & 0xFF));
}

inline void segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
    out.insert(out.end(), {0xFF, marker});
    put16(out, unsigned(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
}

// A baseline colour JPEG of side x side pixels whose Huffman tables have two 1-bit codes
// each (DC difference 0, end of block), so that any bit decodes to a whole block in two
// bits: `dataBytes` bytes of entropy-coded data (all 0: grey blocks), then the end marker
// and `afterEnd` bytes of padding. With no data at all it is 152 bytes long.
inline std::vector<uint8_t> forgedJpeg(unsigned side, size_t dataBytes, size_t afterEnd) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    std::vector<uint8_t> dqt(65, 1);
    dqt[0] = 0;
    segment(out, 0xDB, dqt);
    std::vector<uint8_t> sof = {8};
    put16(sof, side);
    put16(sof, side);
    sof.push_back(3);
    for (int id = 1; id <= 3; ++id) sof.insert(sof.end(), {uint8_t(id), 0x11, 0});
    segment(out, 0xC0, sof);
    for (int tableClass : {0x00, 0x10}) {
        std::vector<uint8_t> dht(17, 0);
        dht[0] = uint8_t(tableClass);
        dht[1] = 2;  // two codes of one bit
        dht.insert(dht.end(), {0, 0});
        segment(out, 0xC4, dht);
    }
    segment(out, 0xDA, {3, 1, 0, 2, 0, 3, 0, 0, 63, 0});
    out.insert(out.end(), dataBytes, 0);
    out.insert(out.end(), {0xFF, 0xD9});
    out.insert(out.end(), afterEnd, 0);
    return out;
}

}  // namespace forged
