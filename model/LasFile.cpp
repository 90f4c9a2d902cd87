/*
 * Reads a LAS file's fixed header into a LasHeader through a chain of checks. Each check fills
 * some fields, or refuses with a sentence in `reason`. It also walks the variable-length records
 * before the points, then LAS 1.4's extended ones after them, looking for a coordinate-system
 * record that names a non-metre unit. LasSource hides whether the bytes come from a file read with
 * pread or from memory. Every read is bounded by the source's size, so a header value pointing
 * past the end fails the read instead of reaching outside it.
 */
#include "model/LasFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// --- fixed places of the public header block ----------------------------------------

// LAS 1.0 to 1.2 have 227 bytes; 1.3 adds the start of waveform data (235 bytes), 1.4
// the extended records and 64-bit counts.
constexpr size_t kHeader12 = 227;
// At most this many header bytes are read; anything further in a longer header is never looked at.
constexpr size_t kHeader14 = 375;

// Byte offsets into the header; Scale and Offset each start three consecutive doubles for x, y and
// z.
struct HeaderField {
    enum : size_t {
        VersionMajor = 24,
        VersionMinor = 25,
        HeaderSize = 94,
        PointOffset = 96,
        VlrCount = 100,
        PointFormat = 104,
        RecordLength = 105,
        LegacyCount = 107,
        Scale = 131,
        Offset = 155,
        ExtendedVlrStart = 235,
        ExtendedVlrCount = 243,
        PointCount = 247,
    };
};

// The fields of each point format: its length and where red, green and blue are.
struct PointLayout {
    uint16_t length;
    int colourAt;
};
// Indexed by point format number, 0 to 10; a colourAt of -1 means that format has no colour
// fields.
constexpr PointLayout kLayouts[] = {
    {20, -1}, {28, -1}, {26, 20}, {34, 28}, {57, -1}, {63, 28},
    {30, -1}, {36, 30}, {38, 30}, {59, -1}, {67, 30},
};
constexpr int kFormats = int(sizeof kLayouts / sizeof kLayouts[0]);

// LASzip marks compressed point data in the two high bits of the format number.
constexpr uint8_t kCompressedBits = 0xC0;

// memcpy lets a value be read at any byte offset, whatever its alignment.
template <typename T>
T field(const unsigned char* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Both numbers are passed as unsigned long long, so every format string uses %llu; longer text is
// cut to fit the 160-byte buffer.
std::string said(const char* format, unsigned long long a, unsigned long long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

bool checkVersion(const unsigned char* h, LasHeader& header, std::string& reason) {
    header.versionMajor = h[HeaderField::VersionMajor];
    header.versionMinor = h[HeaderField::VersionMinor];
    if (header.versionMajor == 1) return true;
    reason = said("LAS version %llu.%llu is not read", unsigned(header.versionMajor),
                  unsigned(header.versionMinor));
    return false;
}

bool checkFormat(const unsigned char* h, LasHeader& header, std::string& reason) {
    const uint8_t format = h[HeaderField::PointFormat];
    // The compression bits are tested before the range check, so a compressed format such as 0x83
    // is reported as LAZ rather than as an unknown format.
    if (format & kCompressedBits) {
        reason = "compressed LAS (LAZ) is not read; decompress it to a .las file first";
        return false;
    }
    if (format >= kFormats) {
        reason = said("unknown point format %llu", format);
        return false;
    }
    header.pointFormat = format;
    header.formatLength = kLayouts[format].length;
    header.colourAt = kLayouts[format].colourAt;
    header.recordLength = field<uint16_t>(h, HeaderField::RecordLength);
    // Extra bytes after the format's fields are allowed. A record shorter than its format is
    // refused, so recordLength is at least 20 and is safe to divide by in checkCounts.
    if (header.recordLength >= header.formatLength) return true;
    reason = said("point records of %llu bytes are shorter than point format %llu needs",
                  header.recordLength, format);
    return false;
}

bool checkScales(const unsigned char* h, LasHeader& header, std::string& reason) {
    for (int k = 0; k < 3; ++k) {
        header.scale[k] = field<double>(h, HeaderField::Scale + 8 * size_t(k));
        header.offset[k] = field<double>(h, HeaderField::Offset + 8 * size_t(k));
        // A zero scale is refused along with non-finite values; an offset may be zero.
        if (!std::isfinite(header.scale[k]) || header.scale[k] == 0 ||
            !std::isfinite(header.offset[k])) {
            reason = "a scale factor is zero or not a number, or an offset is not a number";
            return false;
        }
    }
    return true;
}

// The 32-bit count and, from LAS 1.4 on, the 64-bit one; each must fit in the file. The
// 64-bit count wins where it is given (the 32-bit one is 0 for formats 6 to 10).
bool checkCounts(const unsigned char* h, uint64_t fileSize, LasHeader& header,
                 std::string& reason) {
    // This cannot underflow, because checkLayout already kept pointOffset within fileSize.
    // Example: a 1000-byte file with points at 227 and 20-byte records gives room for 773 / 20 =
    // 38 points.
    const uint64_t room = (fileSize - header.pointOffset) / header.recordLength;
    const uint64_t legacy = field<uint32_t>(h, HeaderField::LegacyCount);
    // The 64-bit fields are used only when the header claims to reach them. A headerSize of at
    // least 375 that fits in the file also means all 375 bytes were read.
    const bool wide = header.versionMinor >= 4 && header.headerSize >= kHeader14;
    const uint64_t full = wide ? field<uint64_t>(h, HeaderField::PointCount) : 0;
    for (uint64_t count : {legacy, full}) {
        if (count <= room) continue;
        reason = said("the header counts %llu points, the file holds at most %llu", count, room);
        return false;
    }
    // A 64-bit count of 0 falls back to the 32-bit one.
    header.pointCount = full ? full : legacy;
    if (wide) {
        header.extendedVlrStart = field<uint64_t>(h, HeaderField::ExtendedVlrStart);
        header.extendedVlrCount = field<uint32_t>(h, HeaderField::ExtendedVlrCount);
    }
    return true;
}

bool checkLayout(const unsigned char* h, uint64_t fileSize, LasHeader& header,
                 std::string& reason) {
    header.headerSize = field<uint16_t>(h, HeaderField::HeaderSize);
    header.pointOffset = field<uint32_t>(h, HeaderField::PointOffset);
    header.vlrCount = field<uint32_t>(h, HeaderField::VlrCount);
    // Keeping pointOffset between headerSize and the file size is what the subtraction in
    // checkCounts and the record walks rely on.
    if (header.headerSize < kHeader12 || header.pointOffset < header.headerSize ||
        header.pointOffset > fileSize) {
        reason = "the header's size or the start of the points lies outside the file";
        return false;
    }
    return true;
}

// --- the coordinate system's unit ---------------------------------------------------

// A record's description: user id, record id and where its data lie.
struct RecordRef {
    // Sixteen bytes of user id plus a terminator, so strcmp can compare it.
    char user[17];
    uint16_t id;
    uint64_t dataAt;
    uint64_t length;
};

constexpr char kProjection[] = "LASF_Projection";
constexpr uint16_t kGeoKeys = 34735;
constexpr uint16_t kWkt = 2112;
constexpr size_t kVlrHead = 54, kEvlrHead = 60;
constexpr uint64_t kLongestText = 1 << 20;  // longer coordinate-system records are skipped

// Records of the GeoTIFF kind: key directory entries (id, where, count, value).
constexpr uint16_t kProjLinearUnits = 3076;
constexpr uint16_t kVerticalUnits = 4099;
constexpr uint16_t kMetre = 9001;

std::string epsgUnitName(uint16_t code) {
    if (code == 9002) return "foot";
    if (code == 9003) return "US survey foot";
    return said("unit %llu of the EPSG list", code);
}

// The first linear unit key that is not the metre. Codes outside the EPSG linear units
// (9001 to 9099) are writers' mistakes and say nothing.
std::string geoKeysUnit(const std::vector<unsigned char>& data) {
    // The directory is 16-bit words: four header words, the fourth (byte 6) being the key count,
    // then four words per key.
    const size_t words = data.size() / 2;
    if (words < 4) return {};
    // The count is clamped to the keys the data can hold. For example, 40 bytes make 20 words,
    // which allow (20 - 4) / 4 = 4 keys.
    const size_t keys = std::min<size_t>(field<uint16_t>(data.data(), 6), (words - 4) / 4);
    // Every key is scanned for the projected linear unit before any vertical unit is considered.
    for (uint16_t wanted : {kProjLinearUnits, kVerticalUnits}) {
        for (size_t k = 0; k < keys; ++k) {
            const unsigned char* key = data.data() + 8 + 8 * k;
            const uint16_t value = field<uint16_t>(key, 6);
            // A location of 0 means the value sits in the key itself; keys that point into other
            // tags are skipped.
            if (field<uint16_t>(key, 0) != wanted || field<uint16_t>(key, 2) != 0) continue;
            // Only codes 9002 to 9099 are named; the metre and anything outside that span give
            // nothing.
            if (value > kMetre && value < 9100) return epsgUnitName(value);
        }
    }
    return {};
}

bool isAngle(const std::string& keyword, const std::string& name) {
    std::string lower = name;
    // The text is lower-cased through unsigned char, so tolower gets a valid argument for bytes
    // above 127.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return keyword == "ANGLEUNIT" || lower.find("degree") != std::string::npos ||
           lower.find("grad") != std::string::npos || lower.find("radian") != std::string::npos;
}

// The first length unit of WKT (1 or 2) whose factor to the metre is not 1:
// UNIT["US survey foot",0.304800609601219,...] or LENGTHUNIT[...].
std::string wktUnit(const std::vector<unsigned char>& data) {
    const std::string text(data.begin(), data.end());
    for (size_t at = text.find("UNIT["); at != std::string::npos; at = text.find("UNIT[", at + 5)) {
        size_t word = at;
        while (word > 0 && std::isalpha(static_cast<unsigned char>(text[word - 1]))) --word;
        const size_t open = text.find('"', at), close = text.find('"', open + 1);
        // The name's opening quote must follow the bracket directly, otherwise this occurrence is
        // skipped.
        if (open != at + 5 || close == std::string::npos) continue;
        const std::string name = text.substr(open + 1, close - open - 1);
        if (isAngle(text.substr(word, at + 4 - word), name) || close + 1 >= text.size() ||
            text[close + 1] != ',')
            continue;
        // strtod reads the factor after the comma. Text it cannot parse gives 0, which the
        // positive test below rejects.
        const double factor = std::strtod(text.c_str() + close + 2, nullptr);
        if (std::isfinite(factor) && factor > 0 && std::fabs(factor - 1) > 1e-9) return name;
    }
    return {};
}

std::string unitOf(const LasSource& source, const RecordRef& record) {
    // Only the projection user ids are searched; readRecordHead has NUL-terminated the user id.
    if (std::strcmp(record.user, kProjection) != 0 && std::strcmp(record.user, "liblas") != 0)
        return {};
    if ((record.id != kGeoKeys && record.id != kWkt) || record.length > kLongestText) return {};
    // The length cap checked above keeps a record's claimed length from sizing this buffer beyond
    // kLongestText bytes.
    std::vector<unsigned char> data(record.length);
    if (!source.read(record.dataAt, data.data(), data.size())) return {};
    return record.id == kGeoKeys ? geoKeysUnit(data) : wktUnit(data);
}

bool readRecordHead(const LasSource& source, uint64_t at, bool extended, RecordRef& record) {
    unsigned char head[kEvlrHead];
    // Both head kinds share a layout up to the length: user id at bytes 2 to 17, record id at 18,
    // and length at 20, 16 bits wide in a VLR and 64 in an extended record.
    const size_t size = extended ? kEvlrHead : kVlrHead;
    if (!source.read(at, head, size)) return false;
    std::memcpy(record.user, head + 2, 16);
    record.user[16] = 0;
    record.id = field<uint16_t>(head, 18);
    record.length = extended ? field<uint64_t>(head, 20) : field<uint16_t>(head, 20);
    record.dataAt = at + size;
    return true;
}

// Walks `count` records from `at` (never past `end`), stopping at the first unit found.
std::string unitInRecords(const LasSource& source, uint64_t at, uint64_t end, uint64_t count,
                          bool extended) {
    RecordRef record{};
    for (uint64_t i = 0; i < count && at < end; ++i) {
        if (!readRecordHead(source, at, extended, record)) break;
        // This is the room left before `end`, or 0 when the data start beyond it, so the
        // subtraction cannot wrap. A record whose data run past `end` stops the walk.
        if (record.length > end - std::min(end, record.dataAt)) break;
        std::string unit = unitOf(source, record);
        if (!unit.empty()) return unit;
        at = record.dataAt + record.length;
    }
    return {};
}

}  // namespace

LasSource::~LasSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool LasSource::openFile(const char* name) {
    // O_CLOEXEC keeps the descriptor out of child processes.
    fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat info {};
    // Only a regular file is accepted, since its st_size becomes the bound every read is checked
    // against.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = static_cast<uint64_t>(info.st_size);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

void LasSource::useMemory(const void* data, size_t size) {
    // The bytes are not copied, so they must stay valid for every later read.
    memory_ = static_cast<const unsigned char*>(data);
    size_ = size;
}

bool LasSource::read(uint64_t at, void* out, size_t n) const {
    // Checking `at` first lets n be compared with size_ - at without computing at + n, which could
    // overflow.
    if (at > size_ || n > size_ - at) return false;
    if (n == 0) return true;
    if (memory_) {
        std::memcpy(out, memory_ + at, n);
        return true;
    }
    auto* into = static_cast<char*>(out);
    while (n > 0) {
        // pread may return fewer bytes than asked; the loop continues from where it stopped. A
        // return of 0 (end of file) or an error fails the whole read.
        const ssize_t got = ::pread(fd_, into, n, static_cast<off_t>(at));
        if (got <= 0) return false;
        into += got;
        at += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool readLasHeader(const LasSource& source, LasHeader& header, std::string& reason) {
    // The buffer is zeroed so bytes past the end of a short file read as 0.
    unsigned char h[kHeader14] = {};
    const uint64_t size = source.size();
    if (size < kHeader12 || !source.read(0, h, std::min<uint64_t>(size, kHeader14)) ||
        std::memcmp(h, "LASF", 4) != 0) {
        reason = "not a LAS file (no LASF header)";
        return false;
    }
    // The order matters: checkLayout sets headerSize and pointOffset, and checkFormat sets
    // recordLength, all of which checkCounts uses.
    return checkLayout(h, size, header, reason) && checkVersion(h, header, reason) &&
           checkFormat(h, header, reason) && checkScales(h, header, reason) &&
           checkCounts(h, size, header, reason);
}

std::string lasNonMetreUnit(const LasSource& source, const LasHeader& header) {
    std::string unit =
        unitInRecords(source, header.headerSize, header.pointOffset, header.vlrCount, false);
    // Variable-length records lie between the header and the points, so pointOffset bounds the
    // first walk. Extended records are searched only if their start is at or past the points. An
    // unset start of 0 is below any accepted pointOffset, which is at least 227.
    if (unit.empty() && header.extendedVlrStart >= header.pointOffset)
        unit = unitInRecords(source, header.extendedVlrStart, source.size(),
                             header.extendedVlrCount, true);
    return unit;
}
