/*
 * Builds an E57 file in memory for the tests. Each scan is packed into one compressed vector
 * section: every field's bits are packed, split into data packets, followed by an index packet.
 * These sections are appended to a checksum-free logical byte stream, and the XML follows them.
 * The header is filled in once the XML offset and page count are known. The stream is then cut
 * into pages and each page gets its CRC-32C.
 */
#pragma once
// Writes small E57 files for the reader's tests: scans of bit-packed fields split over
// several data packets (values straddle packet ends, as real writers leave them), an index
// packet after the data, the XML section last, and every page's CRC-32C. Only what the
// tests need; the values are given per field as doubles.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/E57Pages.h"

namespace e57test {

// Values hold one entry per record. Minimum and maximum set the bit width of the integer types
// only, and scale and offset apply only to ScaledInteger.
struct FieldSpec {
    std::string name;
    std::string type;  // "single", "double", "Integer" or "ScaledInteger"
    std::vector<double> values;
    int64_t minimum = 0, maximum = 0;
    double scale = 1, offset = 0;
};

struct ScanSpec {
    std::vector<FieldSpec> fields;
    std::string moreXml;  // pose, limits, ... inside the scan's structure
    size_t recordsPerPacket = 100;
    // The record count is taken from the first field's values. A value of -1 here writes that true
    // count.
    int64_t claimedRecords = -1;  // recordCount written instead of the true count
};

inline unsigned bitsOf(const FieldSpec& f) {
    if (f.type == "single") return 32;
    if (f.type == "double") return 64;
    const uint64_t range = uint64_t(f.maximum) - uint64_t(f.minimum);
    // The integer width is the number of bits in maximum - minimum. A range of 1000 has 54 leading
    // zeros, giving 10 bits. A range of 0 gives 0 bits, which also avoids calling clzll on zero.
    return range == 0 ? 0u : 64u - unsigned(__builtin_clzll(range));
}

inline uint64_t rawOf(const FieldSpec& f, double v) {
    if (f.type == "single") {
        const float x = float(v);
        uint32_t u;
        std::memcpy(&u, &x, 4);
        return u;
    }
    if (f.type == "double") {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        return u;
    }
    // The stored integer is offset from the minimum: minimum -5 with value 3 stores 8.
    // ScaledInteger first rounds (v - offset) / scale.
    const int64_t integer =
        f.type == "ScaledInteger" ? std::llround((v - f.offset) / f.scale) : int64_t(v);
    return uint64_t(integer) - uint64_t(f.minimum);
}

// The field's values packed least significant bit first.
inline std::vector<uint8_t> packField(const FieldSpec& f) {
    const unsigned bits = bitsOf(f);
    // The byte count rounds up, so three 10-bit values (30 bits) take 4 bytes. The bit position
    // carries on across values, so values straddle byte boundaries.
    std::vector<uint8_t> out((f.values.size() * bits + 7) / 8, 0);
    uint64_t pos = 0;
    for (double v : f.values) {
        const uint64_t raw = rawOf(f, v);
        for (unsigned b = 0; b < bits; ++b, ++pos)
            if ((raw >> b) & 1u) out[pos >> 3] |= uint8_t(1u << (pos & 7));
    }
    return out;
}

// Appends the low `bytes` bytes of v, least significant first.
inline void put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline std::string fieldXml(const FieldSpec& f) {
    const std::string n = f.name;
    if (f.type == "single" || f.type == "double")
        return "<" + n + " type=\"Float\" precision=\"" + f.type + "\"/>";
    std::string xml = "<" + n + " type=\"" + f.type + "\" minimum=\"" + std::to_string(f.minimum) +
                      "\" maximum=\"" + std::to_string(f.maximum) + "\"";
    if (f.type == "ScaledInteger") {
        char extra[96];
        // %.17g prints enough digits for the double to read back exactly.
        std::snprintf(extra, sizeof extra, " scale=\"%.17g\" offset=\"%.17g\"", f.scale, f.offset);
        xml += extra;
    }
    return xml + "/>";
}

// Appends one compressed vector section at the logical end of `log`; returns the XML of
// the scan.
inline std::string writeScan(std::vector<uint8_t>& log, const ScanSpec& scan) {
    // This is an offset in the logical stream. physicalOf turns it into a file offset that counts
    // the page checksums.
    const size_t sectionAt = log.size();
    const size_t records = scan.fields.empty() ? 0 : scan.fields[0].values.size();
    std::vector<std::vector<uint8_t>> streams;
    for (const FieldSpec& f : scan.fields) streams.push_back(packField(f));
    std::vector<uint8_t> body;
    // There is at least one packet, even with no records.
    const size_t packets =
        std::max<size_t>(1, (records + scan.recordsPerPacket - 1) / scan.recordsPerPacket);
    for (size_t p = 0; p < packets; ++p) {
        std::vector<size_t> from, to;
        for (size_t f = 0; f < streams.size(); ++f) {
            // Bytes per packet truncate. For example, 100 records of 3 bits are 300 bits but take
            // 37 bytes, so a value is cut at the packet end. The last packet takes whatever is
            // left.
            const size_t per = scan.recordsPerPacket * bitsOf(scan.fields[f]) / 8;
            from.push_back(std::min(streams[f].size(), p * per));
            to.push_back(p + 1 == packets ? streams[f].size()
                                          : std::min(streams[f].size(), (p + 1) * per));
        }
        std::vector<uint8_t> packet = {1, 0, 0, 0};
        put(packet, streams.size(), 2);
        for (size_t f = 0; f < streams.size(); ++f) put(packet, to[f] - from[f], 2);
        for (size_t f = 0; f < streams.size(); ++f)
            packet.insert(packet.end(), streams[f].begin() + long(from[f]),
                          streams[f].begin() + long(to[f]));
        while (packet.size() % 4) packet.push_back(0);
        // The packet is padded to a multiple of 4, and its size minus one is stored little-endian
        // in bytes 2 and 3. A 4 + 2 + 2 + 125 byte packet pads to 136 and stores 135.
        packet[2] = uint8_t((packet.size() - 1) & 0xFF);
        packet[3] = uint8_t((packet.size() - 1) >> 8);
        body.insert(body.end(), packet.begin(), packet.end());
    }
    const std::vector<uint8_t> index = {0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    body.insert(body.end(), index.begin(), index.end());
    // The 32-byte section header holds a 1 byte, seven zeros, and the section length including the
    // header. It then holds the file offset of the first data packet, which sits right after the
    // header, and a zero.
    log.push_back(1);
    log.insert(log.end(), 7, 0);
    put(log, 32 + body.size(), 8);
    put(log, e57::physicalOf(sectionAt + 32), 8);
    put(log, 0, 8);
    log.insert(log.end(), body.begin(), body.end());
    const int64_t count = scan.claimedRecords >= 0 ? scan.claimedRecords : int64_t(records);
    std::string xml = "<vectorChild type=\"Structure\">" + scan.moreXml +
                      "<points type=\"CompressedVector\" fileOffset=\"" +
                      std::to_string(e57::physicalOf(sectionAt)) + "\" recordCount=\"" +
                      std::to_string(count) + "\"><prototype type=\"Structure\">";
    for (const FieldSpec& f : scan.fields) xml += fieldXml(f);
    return xml +
           "</prototype><codecs type=\"Vector\" "
           "allowHeterogeneousChildren=\"1\"/></points></vectorChild>";
}

// Writes every page's checksum, as after an edit of the bytes.
inline void fixChecksums(std::string& file) {
    // Only whole pages are processed. Each CRC covers the first kPayload bytes and is stored most
    // significant byte first in the bytes after them.
    for (size_t at = 0; at + e57::kPageSize <= file.size(); at += e57::kPageSize) {
        const uint32_t crc =
            e57::crc32cPortable(reinterpret_cast<const uint8_t*>(&file[at]), e57::kPayload);
        for (int i = 0; i < 4; ++i)
            file[at + e57::kPayload + size_t(i)] = char(crc >> (24 - 8 * i));
    }
}

// The whole file, pages and checksums included.
inline std::string e57File(const std::vector<ScanSpec>& scans, const std::string& rootXml = "") {
    // kHeaderBytes of zeros are reserved here and overwritten at the copy below. The 48 header
    // bytes must fit in them.
    std::vector<uint8_t> log(e57::kHeaderBytes, 0);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e57Root type=\"Structure\" "
        "xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\">" +
        rootXml + "<data3D type=\"Vector\" allowHeterogeneousChildren=\"1\">";
    for (const ScanSpec& scan : scans) xml += writeScan(log, scan);
    xml += "</data3D></e57Root>";
    const size_t xmlAt = log.size();
    log.insert(log.end(), xml.begin(), xml.end());
    // The page count is rounded up so that every logical byte gets a page.
    const size_t pages = (log.size() + e57::kPayload - 1) / e57::kPayload;
    std::vector<uint8_t> header;
    // The header holds the 8-byte tag, the values 1 and 0, the physical file length, the physical
    // XML offset, the XML length and the page size.
    header.insert(header.end(), {'A', 'S', 'T', 'M', '-', 'E', '5', '7'});
    put(header, 1, 4);
    put(header, 0, 4);
    put(header, pages * e57::kPageSize, 8);
    put(header, e57::physicalOf(xmlAt), 8);
    put(header, xml.size(), 8);
    put(header, e57::kPageSize, 8);
    std::copy(header.begin(), header.end(), log.begin());
    std::string file(pages * e57::kPageSize, '\0');
    // Each page takes the next kPayload logical bytes. The remaining slot stays zero until
    // fixChecksums fills it.
    for (size_t p = 0; p < pages; ++p) {
        const size_t from = p * e57::kPayload,
                     n = std::min<size_t>(e57::kPayload, log.size() - from);
        std::memcpy(&file[p * e57::kPageSize], log.data() + from, n);
    }
    fixChecksums(file);
    return file;
}

}  // namespace e57test
