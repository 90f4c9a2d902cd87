/*
 * Streams one scan's bit-packed records out of its compressed vector section. `start()` reads the
 * section header and sets the logical range of packets. `checkPackets()` can then walk that range
 * once to prove that each field's bytes cover `recordCount`, and it rewinds afterwards. Each
 * `next()` pulls data packets through `readPacket()` and `takeData()` until `ready()` reports
 * records, appends each wanted field's bytestream to that field's queue, and decodes the same
 * number of records from every wanted queue into its `values` column.
 */
#include "model/E57Points.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace e57 {

namespace {

constexpr uint8_t kCompressedVectorSection = 1;
constexpr uint8_t kIndexPacket = 0;
constexpr uint8_t kDataPacket = 1;
constexpr uint8_t kEmptyPacket = 2;
constexpr size_t kSectionHeader = 32;
// Zero bytes kept past each queue's data, so that `extract` can always load nine bytes.
constexpr size_t kPadding = 8;

uint64_t le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // Assumes a little-endian host, unlike the byte-wise readers in the page layer.
    return v;  // the machines Velmo runs on are little-endian
}

unsigned le16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// `bits` (1 to 64) bits starting `bitPos` bits into `bytes`, which hold kPadding spare
// bytes past the data.
uint64_t extract(const uint8_t* bytes, uint64_t bitPos, unsigned bits) {
    // For example, `bitPos` = 13 and `bits` = 12: the load starts at byte 1, is shifted right by
    // 5, and is masked to its low 12 bits.
    const uint8_t* at = bytes + (bitPos >> 3);
    const unsigned shift = unsigned(bitPos & 7);
    uint64_t v = le64(at) >> shift;
    // A value that starts mid-byte and is wide enough can spill past the eight loaded bytes, and
    // its top bits then come from the ninth byte.
    if (shift + bits > 64) v |= uint64_t(at[8]) << (64 - shift);
    return bits == 64 ? v : v & ((uint64_t(1) << bits) - 1);
}

}  // namespace

PointStream::PointStream(Pages& pages, const Scan& scan, std::vector<bool> wanted)
    : pages_(pages), scan_(scan), wanted_(std::move(wanted)), queues_(scan.fields.size()) {
    // Missing entries become false, so a short `wanted` leaves the remaining fields undecoded, and
    // `wanted_[f]` is valid for every field.
    wanted_.resize(scan.fields.size(), false);
    for (size_t f = 0; f < queues_.size(); ++f)
        if (wanted_[f]) queues_[f].values.resize(kChunk);
}

bool PointStream::fail(const char* message) {
    error_ = message;
    return false;
}

bool PointStream::start() {
    uint8_t header[kSectionHeader];
    if (!pages_.isPayload(scan_.fileOffset) ||
        !pages_.read(scan_.fileOffset, header, sizeof header))
        return fail("a scan's points lie beyond the end of the file");
    // In the section header, byte 0 is the section kind, bytes 8 to 15 are the section's logical
    // length, and bytes 16 to 23 are the physical offset of the first data packet.
    const uint64_t length = le64(header + 8), data = le64(header + 16);
    const uint64_t begin = logicalOf(scan_.fileOffset);
    if (header[0] != kCompressedVectorSection || length < kSectionHeader ||
        length > pages_.logicalSize() - begin)
        return fail("a scan's compressed vector section is broken");
    end_ = begin + length;
    // An offset that falls on a checksum or beyond the file is mapped just past the end, so the
    // range check below refuses it.
    position_ = pages_.isPayload(data) ? logicalOf(data) : end_ + 1;
    if (position_ < begin + kSectionHeader || position_ > end_)
        return fail("a scan's compressed vector section is broken");
    remaining_ = scan_.recordCount;
    return true;
}

// Records every wanted field has values for.
size_t PointStream::ready() const {
    // A field of 0 bits (minimum equal to maximum) never limits the count. For example, 10 held
    // bytes, `bitPos` 3 and 12 bits give (80 - 3) / 12 = 6 records.
    size_t n = size_t(std::min<uint64_t>(remaining_, kChunk));
    for (size_t f = 0; f < queues_.size(); ++f) {
        const unsigned bits = scan_.fields[f].bits;
        if (!wanted_[f] || bits == 0) continue;
        const uint64_t held = uint64_t(queues_[f].end) * 8 - queues_[f].bitPos;
        n = size_t(std::min<uint64_t>(n, held / bits));
    }
    return n;
}

bool PointStream::next(size_t& count) {
    count = 0;
    if (remaining_ == 0) return true;
    size_t n;
    // Non-data packets add no bytes, so the loop keeps reading until some record is complete or
    // `readPacket` fails at the section's end.
    while ((n = ready()) == 0)
        if (!readPacket()) return false;
    for (size_t f = 0; f < queues_.size(); ++f)
        if (wanted_[f]) decode(f, n);
    remaining_ -= n;
    count = n;
    return true;
}

bool PointStream::checkPackets() {
    const uint64_t first = position_;
    // Totals each field's bytestream bytes over all data packets, wanted or not, without copying
    // the streams themselves.
    std::vector<uint64_t> bytes(queues_.size(), 0);
    std::vector<uint8_t> table(6 + 2 * queues_.size());
    uint8_t head[4];
    // Stops once fewer than four bytes are left in the section; any shorter tail is not examined
    // here.
    for (size_t length; position_ + sizeof head <= end_; position_ += length) {
        if (!packetHead(head, length)) return false;
        if (head[0] != kDataPacket) continue;
        if (length < table.size() ||
            !pages_.read(physicalOf(position_), table.data(), table.size()))
            return fail("a data packet is truncated");
        if (le16(table.data() + 4) != queues_.size())
            return fail("a data packet does not match the point fields");
        for (size_t f = 0; f < bytes.size(); ++f) bytes[f] += le16(table.data() + 6 + 2 * f);
    }
    position_ = first;
    for (size_t f = 0; f < bytes.size(); ++f) {
        const unsigned bits = scan_.fields[f].bits;
        // For example, a 12-bit field with 1,500 bytes holds 1,500 * 8 / 12 = 1,000 records.
        if (bits && bytes[f] * 8 / bits < scan_.recordCount)
            return fail("a scan's points end early");
    }
    return true;
}

bool PointStream::packetHead(uint8_t head[4], size_t& length) {
    if (!pages_.read(physicalOf(position_), head, 4)) return fail(pages_.error().c_str());
    // The stored length is one less than the packet's size, so a stored 1,023 means 1,024 bytes,
    // and no packet is empty.
    length = le16(head + 2) + 1u;
    if (position_ + length > end_) return fail("a packet runs beyond its section");
    if (head[0] != kIndexPacket && head[0] != kEmptyPacket && head[0] != kDataPacket)
        return fail("a packet is of an unknown kind");
    return true;
}

bool PointStream::readPacket() {
    uint8_t head[4];
    size_t length;
    if (position_ + sizeof head > end_) return fail("a scan's points end early");
    if (!packetHead(head, length)) return false;
    // The position moves past every packet, including index and empty packets, which are then
    // passed over unread.
    const uint64_t at = position_;
    position_ += length;
    if (head[0] != kDataPacket) return true;
    packet_.resize(length);
    if (!pages_.read(physicalOf(at), packet_.data(), length)) return fail(pages_.error().c_str());
    return takeData(packet_.data(), length);
}

bool PointStream::takeData(const uint8_t* packet, size_t length) {
    // Bytes 4 and 5 hold the number of bytestreams, and it must equal the prototype's field count,
    // because streams pair with fields by index.
    if (length < 6 || le16(packet + 4) != queues_.size())
        return fail("a data packet does not match the point fields");
    size_t at = 6 + 2 * queues_.size();
    if (at > length) return fail("a data packet is truncated");
    for (size_t f = 0; f < queues_.size(); ++f) {
        const size_t n = le16(packet + 6 + 2 * f);
        // An unwanted stream's bytes are skipped only after its length has been checked, so a
        // packet is refused whatever is wanted.
        if (n > length - at) return fail("a data packet is truncated");
        if (wanted_[f]) append(queues_[f], packet + at, n);
        at += n;
    }
    return true;
}

void PointStream::append(Queue& queue, const uint8_t* data, size_t n) {
    // Whole bytes already decoded are dropped before growing the queue. Only the bit offset within
    // the first byte is kept, so the queue holds about one packet's unread bytes, not the whole
    // scan.
    const size_t consumed = size_t(queue.bitPos >> 3);
    if (consumed) {
        std::memmove(queue.bytes.data(), queue.bytes.data() + consumed, queue.end - consumed);
        queue.end -= consumed;
        queue.bitPos &= 7;
    }
    queue.bytes.resize(queue.end + n + kPadding);
    std::memcpy(queue.bytes.data() + queue.end, data, n);
    // After the memmove, the bytes beyond the new end can hold stale data, so the padding is
    // zeroed explicitly.
    std::memset(queue.bytes.data() + queue.end + n, 0, kPadding);
    queue.end += n;
}

void PointStream::decode(size_t f, size_t n) {
    const Field& field = scan_.fields[f];
    Queue& q = queues_[f];
    double* out = q.values.data();
    const uint8_t* bytes = q.bytes.data();
    if (field.kind == FieldKind::Float32 || field.kind == FieldKind::Float64) {
        const size_t size = field.kind == FieldKind::Float32 ? 4 : 8;
        // Float fields consume whole bytes only, so `bitPos` stays a multiple of 8 and this byte
        // pointer is exact.
        const uint8_t* at = bytes + (q.bitPos >> 3);
        for (size_t i = 0; i < n; ++i, at += size) {
            float single;
            double wide;
            if (size == 4) std::memcpy(&single, at, 4), wide = single;
            else std::memcpy(&wide, at, 8);
            out[i] = wide;
        }
        q.bitPos += uint64_t(n) * size * 8;
        return;
    }
    const uint64_t minimum = uint64_t(field.minimum);
    const bool scaled = field.kind == FieldKind::ScaledInteger;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t raw = field.bits ? extract(bytes, q.bitPos, field.bits) : 0;
        q.bitPos += field.bits;
        // Unsigned addition wraps, and the cast restores the signed value: for example, minimum
        // -100 and raw 30 give -70.
        const double value = double(int64_t(raw + minimum));
        // For example, raw 1234 with minimum 0, scale 0.001 and offset 0 gives 1.234.
        out[i] = scaled ? value * field.scale + field.offset : value;
    }
}

}  // namespace e57
