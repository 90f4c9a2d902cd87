#pragma once
// The physical layer of an E57 file (ASTM E2807): a 48-byte header, then pages of
// 1,024 bytes whose last four bytes are the CRC-32C of the other 1,020, stored
// big-endian. Offsets written in the file are physical; what they point at runs on as
// one logical stream over the pages' 1,020-byte payloads.
//
// Limits: the whole file is held in memory (mapped by the caller); a page size other than
// 1,024 is refused; every page's checksum is checked once, up front, so that a damaged
// file is refused before a model is touched.
#include <cstddef>
#include <cstdint>
#include <string>

namespace e57 {

constexpr uint64_t kPageSize = 1024;
constexpr uint64_t kPayload = 1020;
constexpr uint64_t kHeaderBytes = 48;

struct Header {
    uint32_t major = 0, minor = 0;
    uint64_t physicalLength = 0;
    uint64_t xmlOffset = 0;  // physical
    uint64_t xmlLength = 0;  // logical bytes
    uint64_t pageSize = 0;
};

// CRC-32C (Castagnoli) of `n` bytes; the SSE4.2 instruction where the processor has it.
uint32_t crc32c(const uint8_t* data, size_t n);
// The portable path, kept for processors without SSE4.2 and to test the other against.
uint32_t crc32cPortable(const uint8_t* data, size_t n);

// Physical offset of the byte `logical` bytes into the stream that starts at page 0.
inline uint64_t physicalOf(uint64_t logical) {
    return logical / kPayload * kPageSize + logical % kPayload;
}
// Logical position of a physical offset (which must not fall on a checksum).
inline uint64_t logicalOf(uint64_t physical) {
    return physical / kPageSize * kPayload + physical % kPageSize;
}

class Pages {
public:
    Pages(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Reads and checks the header and every page's checksum; false with error() set.
    bool open();
    const Header& header() const { return header_; }
    const std::string& error() const { return error_; }

    // Copies `n` logical bytes starting at the physical offset `at`; false (error set)
    // when they run beyond the file or `at` points into a checksum.
    bool read(uint64_t at, void* out, size_t n);
    // Whether a physical offset lies on a payload byte within the file.
    bool isPayload(uint64_t at) const { return at < size_ && at % kPageSize < kPayload; }
    // Logical bytes the file holds from page 0 on.
    uint64_t logicalSize() const { return size_ / kPageSize * kPayload; }

private:
    bool fail(std::string message);
    bool readHeader();
    bool checkPages();

    const uint8_t* data_;
    size_t size_;
    Header header_;
    std::string error_;
};

}  // namespace e57
