/*
 * Checks and reads the E57 physical layer held in memory. `open()` runs `readHeader()` and then
 * `checkPages()`, stopping at the first failure and leaving the reason in `error_` through
 * `fail()`. Only after it succeeds should `read()` be used: it turns a physical offset into a
 * logical position, checks the whole span against the logical size, and copies it page by page
 * while skipping each page's four checksum bytes. `crc32c()` chooses the SSE4.2 or the table path
 * once, and both give the same value.
 */
#include "model/E57Pages.h"

#include <nmmintrin.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace e57 {

namespace {

constexpr uint32_t kCastagnoli = 0x82F63B78u;  // reflected polynomial

// Builds the byte-at-a-time table for the reflected CRC: each entry is its index pushed through
// eight shift-and-xor steps.
std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) ? kCastagnoli : 0u);
        table[i] = c;
    }
    return table;
}

// Takes eight bytes per instruction and then the leftover bytes one at a time. It starts from all
// ones and inverts at the end, like the portable path, so both return the same checksum.
__attribute__((target("sse4.2"))) uint32_t crc32cHardware(const uint8_t* data, size_t n) {
    uint64_t crc = 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, data += 8) {
        uint64_t word;
        // memcpy makes the eight-byte load legal at any alignment.
        std::memcpy(&word, data, 8);
        crc = _mm_crc32_u64(crc, word);
    }
    uint32_t c = static_cast<uint32_t>(crc);
    for (; n; --n) c = _mm_crc32_u8(c, *data++);
    return ~c;
}

uint64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    // Builds the value from byte 7 down, so byte 0 ends up least significant whatever the host's
    // byte order.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The page checksum is stored most significant byte first, unlike the header's fields.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

}  // namespace

uint32_t crc32cPortable(const uint8_t* data, size_t n) {
    static const std::array<uint32_t, 256> table = makeTable();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return ~c;
}

uint32_t crc32c(const uint8_t* data, size_t n) {
    // A function-local static, so the processor is asked only on the first call.
    static const bool hardware = __builtin_cpu_supports("sse4.2");
    return hardware ? crc32cHardware(data, n) : crc32cPortable(data, n);
}

bool Pages::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool Pages::open() { return readHeader() && checkPages(); }

bool Pages::readHeader() {
    // The header lies in page 0's payload, so a file shorter than one page cannot hold it.
    if (size_ < kPageSize || std::memcmp(data_, "ASTM-E57", 8) != 0)
        return fail("not an E57 file (no ASTM-E57 signature)");
    header_.major = le32(data_ + 8);
    header_.minor = le32(data_ + 12);
    header_.physicalLength = le64(data_ + 16);
    header_.xmlOffset = le64(data_ + 24);
    header_.xmlLength = le64(data_ + 32);
    header_.pageSize = le64(data_ + 40);
    if (header_.pageSize != kPageSize) return fail("page size is not 1024 bytes");
    if (header_.major != 1) return fail("format version is not 1");
    // Checked before the size test below, so a short file is reported as truncated, not as ending
    // within a page.
    if (header_.physicalLength > size_) return fail("the file is truncated");
    if (size_ % kPageSize) return fail("the file ends within a page");
    return true;
}

bool Pages::checkPages() {
    for (uint64_t page = 0; page < size_ / kPageSize; ++page) {
        const uint8_t* p = data_ + page * kPageSize;
        // Covers every page, including pages beyond `physicalLength` and pages no offset points
        // into.
        if (crc32c(p, kPayload) != be32(p + kPayload)) {
            char text[64];
            std::snprintf(text, sizeof text, "page %" PRIu64 " has a bad checksum", page);
            return fail(text);
        }
    }
    return true;
}

bool Pages::read(uint64_t at, void* out, size_t n) {
    if (n == 0) return true;
    if (!isPayload(at)) return fail("data lies beyond the end of the file");
    const uint64_t from = logicalOf(at);
    // Written as a subtraction so that `from + n` cannot wrap around.
    if (from > logicalSize() || n > logicalSize() - from)
        return fail("data lies beyond the end of the file");
    auto* dst = static_cast<uint8_t*>(out);
    for (uint64_t pos = from; n > 0;) {
        const uint64_t inPage = pos % kPayload;
        // For example, `at` = 1019 (page 0's last payload byte) and `n` = 3: 1 byte is taken here,
        // then `pos` becomes 1020, which `physicalOf` maps to 1024, and the other 2 bytes come
        // from page 1.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, kPayload - inPage));
        std::memcpy(dst, data_ + physicalOf(pos), take);
        dst += take;
        pos += take;
        n -= take;
    }
    return true;
}

}  // namespace e57
