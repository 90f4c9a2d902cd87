// Writes a terrestrial scan as an E57 file for bench_e57: N points along a passage about
// 100 m long, coordinates as 21-bit scaled integers (0.1 mm steps), 8-bit colours, an
// 11-bit intensity and a 2-bit invalid state (one point in 50 invalid), in data packets
// of about 60 KB as scanner software writes them, with a georeferenced pose.
// Usage: gen_e57 FILE N
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/E57Pages.h"

namespace {

// One column of the record: its bit width in the packed stream and the minimum that raw values are
// offset from, so a stored value v means minimum + v; the xml prototype takes its maximum from the
// same two numbers.
struct Field {
    const char* name;
    unsigned bits;
    int64_t minimum;
    const char* extra;  // scale attribute of scaled integers
};

// clang-format off
const Field kFields[] = {
    {"cartesianX", 21, -1000000, " scale=\"0.0001\""},
    {"cartesianY", 21, -1000000, " scale=\"0.0001\""},
    {"cartesianZ", 21, -1000000, " scale=\"0.0001\""},
    {"colorRed", 8, 0, ""}, {"colorGreen", 8, 0, ""}, {"colorBlue", 8, 0, ""},
    {"intensity", 11, 0, ""},
    {"cartesianInvalidState", 2, 0, ""},
};
// clang-format on
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];
// With 21+21+21+8+8+8+11+2 = 100 bits a record, a full packet carries 4000 × 100 bits = 50,000
// bytes of values plus its header.
constexpr size_t kRecordsPerPacket = 4000;

// Packs values least significant bit first; acc keeps the held bits (fewer than 8 after each put)
// that have not yet made a whole byte.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t acc = 0;
    unsigned held = 0;
    // v must fit in `bits`, or its upper bits spill into the next value.
    void put(uint64_t v, unsigned bits) {
        acc |= v << held;
        held += bits;
        while (held >= 8) {
            bytes.push_back(uint8_t(acc));
            acc >>= 8;
            held -= 8;
        }
    }
};

// Returns the value already offset by its field's minimum. Example for x at i = 150000: t = 1.5 m,
// (1.5 − 50) × 10000 = −485000, plus 1000000 gives 515000, inside 21 bits.
uint64_t raw(size_t field, size_t i) {
    const double t = double(i) * 1e-5;  // metres along the passage
    const double a = double(i % 997) * 0.0063;
    switch (field) {
    case 0: return uint64_t(int64_t(std::lround((std::fmod(t, 99.0) - 50) * 10000)) + 1000000);
    case 1: return uint64_t(int64_t(std::lround(3 * std::cos(a) * 10000)) + 1000000);
    case 2: return uint64_t(int64_t(std::lround(2 * std::sin(a) * 10000)) + 1000000);
    case 3:
    case 4:
    case 5: return (i * (field + 1) * 7) & 0xFF;
    case 6: return i % 2048;
    // The invalid state: 2 for one point in 50 (i % 50 == 7), else 0.
    default: return i % 50 == 7 ? 2 : 0;
    }
}

// Writes v little-endian in `bytes` bytes.
void put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Packets of kRecordsPerPacket records; values straddle packet ends as they fall.
std::vector<uint8_t> packets(size_t n) {
    std::vector<uint8_t> body;
    // The writers live across packets: bytes is cleared per packet, but held bits stay in acc and
    // lead the next packet's bytes for that field.
    BitWriter writers[kFieldCount];
    for (size_t first = 0; first < n; first += kRecordsPerPacket) {
        const size_t last = std::min(n, first + kRecordsPerPacket);
        // Packet type 1 and zero flags; bytes 2 and 3 are filled with the length once it is known.
        std::vector<uint8_t> packet = {1, 0, 0, 0};
        put(packet, kFieldCount, 2);
        for (size_t f = 0; f < kFieldCount; ++f) {
            writers[f].bytes.clear();
            for (size_t i = first; i < last; ++i) writers[f].put(raw(f, i), kFields[f].bits);
            // Only the last packet pads each stream to a whole byte, so no bits are left behind;
            // with n = 0 no packet is written at all.
            if (last == n && writers[f].held) writers[f].put(0, 8 - writers[f].held);
            put(packet, writers[f].bytes.size(), 2);
        }
        for (const BitWriter& w : writers)
            packet.insert(packet.end(), w.bytes.begin(), w.bytes.end());
        while (packet.size() % 4) packet.push_back(0);
        // The stored length is the packet's size minus one, and the packet is padded to a multiple
        // of 4 first.
        packet[2] = uint8_t((packet.size() - 1) & 0xFF);
        packet[3] = uint8_t((packet.size() - 1) >> 8);
        body.insert(body.end(), packet.begin(), packet.end());
    }
    return body;
}

std::string xmlFor(uint64_t sectionAt, size_t n) {
    std::string xml =
        "<?xml version=\"1.0\"?><e57Root type=\"Structure\" "
        "xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\"><data3D type=\"Vector\">"
        "<vectorChild type=\"Structure\"><pose type=\"Structure\"><translation type=\"Structure\">"
        "<x type=\"Float\">512345.678</x><y type=\"Float\">5123456.789</y><z "
        "type=\"Float\">812.5</z>"
        "</translation></pose><points type=\"CompressedVector\" fileOffset=\"" +
        std::to_string(sectionAt) + "\" recordCount=\"" + std::to_string(n) +
        "\"><prototype type=\"Structure\">";
    for (const Field& f : kFields) {
        const bool scaled = f.extra[0] != 0;
        // Largest value the field's bits can hold above its minimum, e.g. −1000000 + 2097151 =
        // 1097151 for the coordinates.
        const int64_t maximum = f.minimum + int64_t((uint64_t(1) << f.bits) - 1);
        xml += std::string("<") + f.name + " type=\"" + (scaled ? "ScaledInteger" : "Integer") +
               "\" minimum=\"" + std::to_string(f.minimum) + "\" maximum=\"" +
               std::to_string(maximum) + "\"" + f.extra + "/>";
    }
    return xml + "</prototype><codecs type=\"Vector\"/></points></vectorChild></data3D></e57Root>";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_e57 FILE N\n");
        return 2;
    }
    const size_t n = std::strtoull(argv[2], nullptr, 10);
    // Logical bytes, without checksums; the first kHeaderBytes are reserved for the header, which
    // is built once the sizes are known and copied in later.
    std::vector<uint8_t> log(e57::kHeaderBytes, 0);
    const uint64_t sectionAt = log.size();
    const std::vector<uint8_t> body = packets(n);
    // The compressed vector's 32-byte section header: section id 1, 7 reserved bytes, then section
    // length, the data's physical offset and an index offset of 0, 8 bytes each.
    log.push_back(1);
    log.insert(log.end(), 7, 0);
    put(log, 32 + body.size(), 8);
    put(log, e57::physicalOf(sectionAt + 32), 8);
    put(log, 0, 8);
    log.insert(log.end(), body.begin(), body.end());
    const std::string xml = xmlFor(e57::physicalOf(sectionAt), n);
    const uint64_t xmlAt = log.size();
    log.insert(log.end(), xml.begin(), xml.end());
    // Pages needed to hold all logical bytes, rounding up.
    const uint64_t pages = (log.size() + e57::kPayload - 1) / e57::kPayload;
    std::vector<uint8_t> header = {'A', 'S', 'T', 'M', '-', 'E', '5', '7'};
    put(header, 1, 4);
    put(header, 0, 4);
    put(header, pages * e57::kPageSize, 8);
    put(header, e57::physicalOf(xmlAt), 8);
    put(header, xml.size(), 8);
    put(header, e57::kPageSize, 8);
    std::copy(header.begin(), header.end(), log.begin());
    // Zero-fills the last page's payload so each page is checksummed over a full kPayload.
    log.resize(pages * e57::kPayload, 0);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    for (uint64_t p = 0; p < pages; ++p) {
        const uint8_t* payload = log.data() + p * e57::kPayload;
        const uint32_t crc = e57::crc32c(payload, e57::kPayload);
        // Each page is written as its payload followed by the e57::crc32c of it, most significant
        // byte first.
        const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                                 uint8_t(crc)};
        std::fwrite(payload, 1, e57::kPayload, out);
        std::fwrite(tail, 1, 4, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
