#pragma once
// Decodes the point records of one scan in one streaming pass over its compressed vector
// section. The section holds data packets; each packet carries one bytestream per field
// of the prototype, and a field's values run on from packet to packet, packed least
// significant bit first in as many bits as the field's range needs (raw IEEE values for
// floats). So each field keeps its own queue of bytes, and records come out as soon as
// every wanted field has values for them.
//
// Limits: only the fields asked for are decoded (the others' bytes are passed over);
// values come out as doubles (integers beyond 2^53 lose their low bits); records come out
// in chunks of at most kChunk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/E57Pages.h"
#include "model/E57Xml.h"

namespace e57 {

class PointStream {
public:
    static constexpr size_t kChunk = 8192;

    // `wanted[i]` says whether field i of the scan is decoded.
    PointStream(Pages& pages, const Scan& scan, std::vector<bool> wanted);

    // Reads and checks the section header; false with error() set.
    bool start();
    // After start(): walks every packet's header once, without decoding, and checks that
    // each field's bytestream holds all the scan's records, so that a broken scan is
    // refused before anything is written. The stream is at its start again afterwards.
    bool checkPackets();
    // Decodes the next records (at most kChunk) into the wanted fields' columns; `count`
    // becomes 0 once every record is out. False with error() set on broken data.
    bool next(size_t& count);
    const double* column(size_t field) const { return queues_[field].values.data(); }
    const std::string& error() const { return error_; }

private:
    struct Queue {
        std::vector<uint8_t> bytes;  // kept with 8 zero bytes past `end` for wide loads
        size_t end = 0;              // bytes held
        uint64_t bitPos = 0;         // next value's first bit
        std::vector<double> values;  // the last chunk's values
    };

    bool fail(const char* message);
    size_t ready() const;
    bool readPacket();
    bool packetHead(uint8_t head[4], size_t& length);
    bool takeData(const uint8_t* packet, size_t length);
    void append(Queue& queue, const uint8_t* data, size_t n);
    void decode(size_t field, size_t n);

    Pages& pages_;
    const Scan& scan_;
    std::vector<bool> wanted_;
    std::vector<Queue> queues_;
    std::vector<uint8_t> packet_;
    uint64_t position_ = 0;  // logical position of the next packet
    uint64_t end_ = 0;       // logical end of the section
    uint64_t remaining_ = 0;
    std::string error_;
};

}  // namespace e57
