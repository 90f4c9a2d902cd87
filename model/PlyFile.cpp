/*
 * Reads PLY data from a mapped file or from caller memory through a single cursor, pos_.
 * readHeader must run first: it fills elements_ and format_ and leaves pos_ at the first data
 * byte. Elements are then consumed in header order, each by readRecords for scalar properties, by
 * readListInstance one row at a time, or by skipElement; peekFirst looks at a first row without
 * consuming it. readRecords picks a fixed-layout binary copier, an ASCII parser, or a
 * value-by-value reader when rows hold lists. Every failure stores its reason in error_ and
 * returns false.
 */
#include "model/PlyFile.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/MappedFile.h"

namespace {

// Bytes need swapping exactly when the file's byte order differs from the host's: a big-endian
// file on a little-endian host, or a little-endian file on a big-endian one.
constexpr bool kHostLittle = std::endian::native == std::endian::little;

struct TypeName {
    const char* name;
    PlyType type;
};

// The classic names and the sized aliases of a PLY header map onto the same type.
constexpr TypeName kTypeNames[] = {
    {"char", PlyType::Int8},       {"int8", PlyType::Int8},       {"uchar", PlyType::UInt8},
    {"uint8", PlyType::UInt8},     {"short", PlyType::Int16},     {"int16", PlyType::Int16},
    {"ushort", PlyType::UInt16},   {"uint16", PlyType::UInt16},   {"int", PlyType::Int32},
    {"int32", PlyType::Int32},     {"uint", PlyType::UInt32},     {"uint32", PlyType::UInt32},
    {"float", PlyType::Float32},   {"float32", PlyType::Float32}, {"double", PlyType::Float64},
    {"float64", PlyType::Float64},
};

// Splits off the next blank-separated word of a header line.
std::string_view word(std::string_view& line) {
    // Example: for "  element vertex 8" this returns "element" and leaves " vertex 8"; once only
    // blanks remain, the line is emptied and an empty word is returned, which callers read as a
    // missing word.
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    std::string_view w = line.substr(start, end - start);
    line.remove_prefix(end);
    return w;
}

// Reads through memcpy, so unaligned data is fine; a swap reverses the bytes inside an unsigned
// integer of the same width, so floats swap bit-exactly. One-byte types pass through untouched.
template <typename T>
T loadAs(const uint8_t* p, bool swap) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if (swap) {
        if constexpr (sizeof(T) == 2) {
            uint16_t u;
            std::memcpy(&u, &v, 2);
            u = __builtin_bswap16(u);
            std::memcpy(&v, &u, 2);
        } else if constexpr (sizeof(T) == 4) {
            uint32_t u;
            std::memcpy(&u, &v, 4);
            u = __builtin_bswap32(u);
            std::memcpy(&v, &u, 4);
        } else if constexpr (sizeof(T) == 8) {
            uint64_t u;
            std::memcpy(&u, &v, 8);
            u = __builtin_bswap64(u);
            std::memcpy(&v, &u, 8);
        }
    }
    return v;
}

// Every PLY type, 32-bit integers included, fits exactly in a double, so one conversion path
// serves all targets.
double decode(PlyType type, const uint8_t* p, bool swap) {
    switch (type) {
    case PlyType::Int8: return static_cast<int8_t>(*p);
    case PlyType::UInt8: return *p;
    case PlyType::Int16: return loadAs<int16_t>(p, swap);
    case PlyType::UInt16: return loadAs<uint16_t>(p, swap);
    case PlyType::Int32: return loadAs<int32_t>(p, swap);
    case PlyType::UInt32: return loadAs<uint32_t>(p, swap);
    case PlyType::Float32: return loadAs<float>(p, swap);
    case PlyType::Float64: return loadAs<double>(p, swap);
    }
    return 0;
}

// Conversions never cast an out-of-range value (that would be undefined): they clamp.
float toFloat(double v) {
    // Values past float's largest become infinities of the same sign (1e39 gives +inf), so the
    // narrowing cast only sees values in range.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Fractions truncate and the range saturates: 12.9 gives 12, -3 gives 0, 300 gives 255.
uint8_t toByte(double v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// NaN becomes -1 and fractions truncate toward zero; the clamp keeps the cast defined for huge or
// infinite values.
int64_t toIndex(double v) {
    constexpr double kLimit = 4611686018427387904.0;  // 2^62, far outside any index
    if (std::isnan(v)) return -1;
    if (v >= kLimit) return static_cast<int64_t>(kLimit);
    if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(v);
}

// The shift is subtracted in double before narrowing, so far coordinates keep their precision:
// 500123.25 with shift 500000 stores 123.25 exactly. Any target other than Float32 is written as
// one byte.
void store(const PlySelection& s, double v, uint8_t* out) {
    if (s.target == PlyTarget::Float32) {
        float f = toFloat(v - s.shift);
        std::memcpy(out, &f, sizeof f);
    } else {
        *out = toByte(v);
    }
}

// The same characters as isspace in the C locale, tested without any locale lookup.
bool isBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

size_t plyTypeSize(PlyType type) {
    switch (type) {
    case PlyType::Int8:
    case PlyType::UInt8: return 1;
    case PlyType::Int16:
    case PlyType::UInt16: return 2;
    case PlyType::Int32:
    case PlyType::UInt32:
    case PlyType::Float32: return 4;
    case PlyType::Float64: return 8;
    }
    return 1;
}

// Matching is exact and case-sensitive; on failure `type` keeps its old value.
bool plyTypeFromName(std::string_view name, PlyType& type) {
    for (const TypeName& t : kTypeNames) {
        if (name == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// Linear search: the first property with the name wins, and -1 means none has it.
int PlyElement::find(std::string_view propertyName) const {
    for (size_t i = 0; i < properties.size(); ++i)
        if (properties[i].name == propertyName) return static_cast<int>(i);
    return -1;
}

PlyFile::~PlyFile() = default;

// The mapping is held in mapped_ because data_ points into it; when the file cannot be opened the
// reader is left as it was.
bool PlyFile::mapFile(const char* path) {
    auto file = std::make_unique<MappedFile>(path);
    if (!file->isOpen()) return false;
    useMemory(file->data(), file->size());
    mapped_ = std::move(file);
    return true;
}

// The caller must keep the memory alive while the reader uses it. The cursor restarts at the
// beginning; elements_ is cleared by readHeader, not here.
void PlyFile::useMemory(const void* data, size_t size) {
    data_ = static_cast<const uint8_t*>(data);
    size_ = size;
    pos_ = 0;
}

// Returns false so that callers can write `return fail(...)`.
bool PlyFile::fail(const char* why) {
    error_ = why;
    return false;
}

// Header lines must end in '\n' (a trailing '\r' is dropped), so an end_header with no newline
// after it fails. The first line must be exactly "ply"; a format line may appear anywhere, the
// last one counting; every other line goes to parseHeaderLine.
bool PlyFile::readHeader() {
    elements_.clear();
    bool first = true;
    bool haveFormat = false;
    while (true) {
        if (pos_ >= size_) return fail("header has no end_header line");
        const uint8_t* start = data_ + pos_;
        const void* nl = std::memchr(start, '\n', size_ - pos_);
        if (!nl) return fail("header has no end_header line");
        size_t len = static_cast<const uint8_t*>(nl) - start;
        // pos_ moves past the newline before the line is examined, so after end_header it rests on
        // the first data byte.
        pos_ += len + 1;
        std::string_view line(reinterpret_cast<const char*>(start), len);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            if (line != "ply") return fail("first line is not \"ply\"");
            first = false;
            continue;
        }
        std::string_view rest = line;
        std::string_view keyword = word(rest);
        if (keyword == "end_header") break;
        if (keyword == "format") {
            std::string_view f = word(rest);
            if (f == "ascii") format_ = PlyFormat::Ascii;
            else if (f == "binary_little_endian") format_ = PlyFormat::BinaryLittleEndian;
            else if (f == "binary_big_endian") format_ = PlyFormat::BinaryBigEndian;
            else return fail("unknown format");
            haveFormat = true;
            continue;
        }
        if (!parseHeaderLine(line)) return false;
    }
    if (!haveFormat) return fail("header has no format line");
    return true;
}

// Example: "element vertex 8" opens an element with count 8, and "property list uchar int
// vertex_indices" adds to the last element a list with a uchar count and int entries. Blank,
// comment and obj_info lines are accepted and ignored, as are words after a property's name.
bool PlyFile::parseHeaderLine(std::string_view line) {
    std::string_view keyword = word(line);
    if (keyword.empty() || keyword == "comment" || keyword == "obj_info") return true;
    if (keyword == "element") {
        PlyElement element;
        element.name = std::string(word(line));
        std::string_view count = word(line);
        // The count must be the whole token: "8x" or a missing count is refused.
        auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), element.count);
        if (element.name.empty() || ec != std::errc() || end != count.data() + count.size())
            return fail("bad element line");
        elements_.push_back(std::move(element));
        return true;
    }
    if (keyword == "property") {
        if (elements_.empty()) return fail("property before any element");
        PlyProperty property;
        std::string_view type = word(line);
        if (type == "list") {
            property.isList = true;
            if (!plyTypeFromName(word(line), property.countType))
                return fail("bad list count type");
            type = word(line);
        }
        if (!plyTypeFromName(type, property.type)) return fail("bad property type");
        property.name = std::string(word(line));
        if (property.name.empty()) return fail("property without a name");
        elements_.back().properties.push_back(std::move(property));
        return true;
    }
    return fail("unknown header line");
}

// The +1 allows for a last ASCII value with no separator after it. Example: three ASCII properties
// need 6 bytes a row, so 20 bytes left allow 21 / 6 = 3 rows. Dividing before multiplying keeps
// row * count from overflowing; elements whose rows need no bytes are not limited.
bool PlyFile::plausibleCounts() const {
    // Every instance takes some bytes of data, so no count can exceed what is left.
    size_t remaining = size_ - pos_;
    uint64_t need = 0;
    for (const PlyElement& e : elements_) {
        uint64_t row = minimumRowBytes(e);
        if (row && e.count > (remaining + 1) / row) return false;
        need += row * e.count;
        if (need > remaining + 1) return false;
    }
    return true;
}

// In binary a list counts only its count field, since it may be empty; an element with no
// properties needs no bytes.
uint64_t PlyFile::minimumRowBytes(const PlyElement& element) const {
    uint64_t rowBytes = 0;
    // An ASCII value takes at least one character and a separator.
    if (format_ == PlyFormat::Ascii) return 2 * element.properties.size();
    for (const PlyProperty& p : element.properties)
        rowBytes += plyTypeSize(p.isList ? p.countType : p.type);
    return rowBytes;
}

// The same bound for one element, except that rows needing no bytes still hold the count to the
// bytes left.
bool PlyFile::mayHold(const PlyElement& element) const {
    size_t remaining = size_ - pos_;
    uint64_t rowBytes = minimumRowBytes(element);
    if (rowBytes == 0) return element.count <= remaining;
    return element.count <= (remaining + 1) / rowBytes;
}

// Blanks include newlines, so the token may lie on a later line; false only when nothing but
// blanks remains.
bool PlyFile::nextToken(std::string_view& token) {
    while (pos_ < size_ && isBlank(data_[pos_])) ++pos_;
    size_t start = pos_;
    while (pos_ < size_ && !isBlank(data_[pos_])) ++pos_;
    if (pos_ == start) return false;
    token = std::string_view(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    return true;
}

// Without a further newline the cursor goes to the end of the data.
void PlyFile::endAsciiLine() {
    // One instance per line: values a writer put after the declared ones are ignored.
    if (format_ != PlyFormat::Ascii) return;
    const void* nl = pos_ < size_ ? std::memchr(data_ + pos_, '\n', size_ - pos_) : nullptr;
    pos_ = nl ? static_cast<const uint8_t*>(nl) - data_ + 1 : size_;
}

// In ASCII the declared type is ignored and any number text is read as a double; from_chars
// refuses a leading '+', so it is stepped over first. In binary exactly plyTypeSize bytes must
// remain.
bool PlyFile::readValue(PlyType type, double& value) {
    if (format_ == PlyFormat::Ascii) {
        std::string_view t;
        if (!nextToken(t)) return false;
        const char* b = t.data();
        const char* e = b + t.size();
        if (*b == '+') ++b;
        auto [end, ec] = std::from_chars(b, e, value);
        if (ec == std::errc::result_out_of_range) {
            value = (*b == '-') ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
        // The whole token must be a number: "1.5x" fails.
        return ec == std::errc() && end == e;
    }
    size_t n = plyTypeSize(type);
    if (size_ - pos_ < n) return false;
    value = decode(type, data_ + pos_, (format_ == PlyFormat::BinaryBigEndian) == kHostLittle);
    pos_ += n;
    return true;
}

// In ASCII any token counts as one value; it is not checked to be a number.
bool PlyFile::skipValue(PlyType type) {
    if (format_ == PlyFormat::Ascii) {
        std::string_view t;
        return nextToken(t);
    }
    size_t n = plyTypeSize(type);
    if (size_ - pos_ < n) return false;
    pos_ += n;
    return true;
}

// Record r is written at dest + r * stride, each selected value at its selection's offset there.
// Lists give binary rows varying lengths, so any list sends binary data to the value-by-value
// reader.
bool PlyFile::readRecords(const PlyElement& element, std::span<const PlySelection> selection,
                          void* dest, size_t stride) {
    for (const PlySelection& s : selection)
        if (s.property < 0 || s.property >= static_cast<int>(element.properties.size()) ||
            element.properties[s.property].isList)
            return fail("selection is not a scalar property of the element");
    uint8_t* out = static_cast<uint8_t*>(dest);
    if (format_ == PlyFormat::Ascii) return readAsciiRows(element, selection, out, stride);
    for (const PlyProperty& p : element.properties)
        if (p.isList) return readRowsGeneric(element, selection, out, stride);
    return readFixedRows(element, selection, out, stride);
}

namespace {

// How one selected property of a fixed-layout binary row is moved into a record.
enum class CopyKind : uint8_t { Copy, Swap4, Convert };

// `from` is the property's byte offset within a file row, `to` the field's offset within a record.
struct CopyOp {
    size_t from;
    size_t to;
    CopyKind kind;
    PlyType type;
    const PlySelection* selection;
    size_t bytes;  // Copy: runs of properties stored as they are, merged into one
};

// Fixed sizes let the compiler inline the copy of the usual runs.
inline void copyBytes(uint8_t* to, const uint8_t* from, size_t n) {
    // The listed sizes cover a colour's three bytes, one float or byte, and three or six merged
    // floats.
    switch (n) {
    case 1: *to = *from; break;
    case 3: std::memcpy(to, from, 3); break;
    case 4: std::memcpy(to, from, 4); break;
    case 12: std::memcpy(to, from, 12); break;
    case 24: std::memcpy(to, from, 24); break;
    default: std::memcpy(to, from, n); break;
    }
}

}  // namespace

// The plan is built once per element and then applied to every row. A float read into a float with
// no shift is copied, or byte-swapped when the orders differ; a uchar read into a byte is copied;
// everything else is converted through double. Example: x, y, z floats at row offsets 0, 4, 8
// going to record offsets 0, 4, 8 become one 12-byte copy. Swapped floats are never merged.
bool PlyFile::readFixedRows(const PlyElement& element, std::span<const PlySelection> selection,
                            uint8_t* dest, size_t stride) {
    std::vector<size_t> offsets(element.properties.size());
    size_t rowSize = 0;
    for (size_t i = 0; i < element.properties.size(); ++i) {
        offsets[i] = rowSize;
        rowSize += plyTypeSize(element.properties[i].type);
    }
    bool swap = (format_ == PlyFormat::BinaryBigEndian) == kHostLittle;
    std::vector<CopyOp> ops;
    for (const PlySelection& s : selection) {
        PlyType type = element.properties[s.property].type;
        CopyKind kind = CopyKind::Convert;
        size_t bytes = 0;
        if (type == PlyType::Float32 && s.target == PlyTarget::Float32 && s.shift == 0.0) {
            kind = swap ? CopyKind::Swap4 : CopyKind::Copy;
            bytes = 4;
        } else if (type == PlyType::UInt8 && s.target == PlyTarget::UInt8) {
            kind = CopyKind::Copy;
            bytes = 1;
        }
        CopyOp op{offsets[s.property], s.offset, kind, type, &s, bytes};
        // x y z and nx ny nz usually lie side by side in both the row and the record.
        if (!ops.empty() && kind == CopyKind::Copy && ops.back().kind == CopyKind::Copy &&
            ops.back().from + ops.back().bytes == op.from &&
            ops.back().to + ops.back().bytes == op.to) {
            ops.back().bytes += bytes;
            continue;
        }
        ops.push_back(op);
    }
    // Only whole rows still in the data are read; with no properties every row takes no bytes and
    // all count rows pass.
    uint64_t available = rowSize ? (size_ - pos_) / rowSize : element.count;
    uint64_t rows = element.count < available ? element.count : available;
    const uint8_t* in = data_ + pos_;
    for (uint64_t r = 0; r < rows; ++r, in += rowSize, dest += stride) {
        for (const CopyOp& op : ops) {
            switch (op.kind) {
            case CopyKind::Copy: copyBytes(dest + op.to, in + op.from, op.bytes); break;
            case CopyKind::Swap4: {
                uint32_t u;
                std::memcpy(&u, in + op.from, 4);
                u = __builtin_bswap32(u);
                std::memcpy(dest + op.to, &u, 4);
                break;
            }
            case CopyKind::Convert:
                store(*op.selection, decode(op.type, in + op.from, swap), dest + op.to);
                break;
            }
        }
    }
    pos_ += rows * rowSize;
    // Rows up to the end of the data are already stored, and pos_ stops after the last whole row,
    // before the failure is reported.
    if (rows < element.count) return fail("data ends inside an element");
    return true;
}

// Reads value by value, so rows of any shape work. List entries are skipped once their count is
// checked: NaN, negative counts and counts above 1e9 are refused. When two selections name one
// property, only the later one is filled.
bool PlyFile::readRowsGeneric(const PlyElement& element, std::span<const PlySelection> selection,
                              uint8_t* dest, size_t stride) {
    // Which selection (if any) each property feeds.
    std::vector<int> feeds(element.properties.size(), -1);
    for (size_t i = 0; i < selection.size(); ++i)
        feeds[selection[i].property] = static_cast<int>(i);
    for (uint64_t r = 0; r < element.count; ++r, dest += stride) {
        for (size_t i = 0; i < element.properties.size(); ++i) {
            const PlyProperty& p = element.properties[i];
            if (p.isList) {
                double n;
                if (!readValue(p.countType, n) || !(n >= 0) || n > 1e9)
                    return fail("bad list count");
                for (uint64_t k = 0; k < static_cast<uint64_t>(n); ++k)
                    if (!skipValue(p.type)) return fail("data ends inside a list");
                continue;
            }
            if (feeds[i] < 0) {
                if (!skipValue(p.type)) return fail("data ends inside an element");
                continue;
            }
            double v;
            if (!readValue(p.type, v)) return fail("bad or missing value");
            const PlySelection& s = selection[feeds[i]];
            store(s, v, dest + s.offset);
        }
        endAsciiLine();
    }
    return true;
}

namespace {

// A number must be followed by a blank or the end of the data, so "1.5x" is not read as 1.5.
inline bool endsToken(const char* p, const char* end) {
    return p == end || isBlank(static_cast<uint8_t>(*p));
}

// Each parser reads one number starting at `t` and returns the end of its token, or
// nullptr when the token is not a number of that kind.
const char* parseAsciiFloat(const char* t, const char* end, float& v) {
    if (*t == '+') ++t;
    // Parsing straight to float rounds once, exactly as the file's text says.
    auto [e, ec] = std::from_chars(t, end, v);
    if (ec == std::errc::result_out_of_range) v = *t == '-' ? -HUGE_VALF : HUGE_VALF;
    else if (ec != std::errc()) return nullptr;
    return endsToken(e, end) ? e : nullptr;
}

// A coordinate read in double and stored relative to `shift`.
const char* parseAsciiShifted(const char* t, const char* end, double shift, float& v) {
    // The subtraction happens in double and the result is rounded to float once, so the digits
    // lost are those of the shifted value, not of the raw coordinate.
    if (*t == '+') ++t;
    double d = 0;
    auto [e, ec] = std::from_chars(t, end, d);
    if (ec == std::errc::result_out_of_range) d = *t == '-' ? -HUGE_VAL : HUGE_VAL;
    else if (ec != std::errc()) return nullptr;
    v = toFloat(d - shift);
    return endsToken(e, end) ? e : nullptr;
}

// Integers are tried first and clamped to 0..255, so "300" gives 255. If that fails the token is
// read as a double: "1e2" gives 100, "0.5" gives 0, and an integer too long for int gives 255.
const char* parseAsciiByte(const char* t, const char* end, uint8_t& v) {
    if (*t == '+') ++t;
    int i;
    auto [e, ec] = std::from_chars(t, end, i);
    if (ec == std::errc() && endsToken(e, end)) {
        v = static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
        return e;
    }
    // A colour written as a decimal fraction or an exponent.
    double d = 0;
    auto [e2, ec2] = std::from_chars(t, end, d);
    if ((ec2 != std::errc() && ec2 != std::errc::result_out_of_range) || !endsToken(e2, end))
        return nullptr;
    v = toByte(d);
    return e2;
}

enum class AsciiStep : uint8_t { Skip, Float, Shifted, Byte };

}  // namespace

// Fast path for ASCII elements without lists: one step per property, set from the selection, says
// how its token is parsed and where it goes, so floats are parsed straight from the text. Tokens
// of unselected properties are passed unchecked, and anything after the declared properties on a
// line is dropped. On a failure pos_ is left at the token that failed.
bool PlyFile::readAsciiRows(const PlyElement& element, std::span<const PlySelection> selection,
                            uint8_t* dest, size_t stride) {
    bool hasList = false;
    for (const PlyProperty& p : element.properties) hasList |= p.isList;
    if (hasList) return readRowsGeneric(element, selection, dest, stride);
    struct Step {
        AsciiStep kind;
        size_t offset;
        double shift;
    };
    std::vector<Step> steps(element.properties.size(), Step{AsciiStep::Skip, 0, 0.0});
    for (const PlySelection& s : selection) {
        AsciiStep kind = AsciiStep::Byte;
        // A zero shift takes the float parser, which rounds once; any other shift needs the double
        // route.
        if (s.target == PlyTarget::Float32)
            kind = s.shift == 0.0 ? AsciiStep::Float : AsciiStep::Shifted;
        steps[s.property] = {kind, s.offset, s.shift};
    }
    const char* p = reinterpret_cast<const char*>(data_) + pos_;
    const char* end = reinterpret_cast<const char*>(data_) + size_;
    auto stop = [&](const char* at, const char* why) {
        pos_ = at - reinterpret_cast<const char*>(data_);
        return fail(why);
    };
    for (uint64_t r = 0; r < element.count; ++r, dest += stride) {
        for (const Step& step : steps) {
            while (p < end && isBlank(static_cast<uint8_t>(*p))) ++p;
            if (p == end) return stop(p, "data ends inside an element");
            const char* next;
            switch (step.kind) {
            case AsciiStep::Float: {
                float v = 0.0f;  // a failed parse leaves it unset; the row is refused then
                next = parseAsciiFloat(p, end, v);
                std::memcpy(dest + step.offset, &v, sizeof v);
                break;
            }
            case AsciiStep::Shifted: {
                float v = 0.0f;
                next = parseAsciiShifted(p, end, step.shift, v);
                std::memcpy(dest + step.offset, &v, sizeof v);
                break;
            }
            case AsciiStep::Byte: next = parseAsciiByte(p, end, dest[step.offset]); break;
            default:
                next = p;
                while (next < end && !isBlank(static_cast<uint8_t>(*next))) ++next;
                break;
            }
            if (!next) return stop(p, "bad number");
            p = next;
        }
        while (p < end && *p != '\n') ++p;
        // Steps over the newline, if any, so the next row starts on the next line.
        if (p < end) ++p;
    }
    pos_ = p - reinterpret_cast<const char*>(data_);
    return true;
}

// Reads one whole instance and returns the entries of the list at listProperty as indices (see
// toIndex); every other property and list is skipped. With listProperty -1 nothing is kept and the
// call only moves past the instance.
bool PlyFile::readListInstance(const PlyElement& element, int listProperty,
                               std::vector<int64_t>& values) {
    values.clear();
    for (size_t i = 0; i < element.properties.size(); ++i) {
        const PlyProperty& p = element.properties[i];
        if (!p.isList) {
            if (!skipValue(p.type)) return fail("data ends inside an element");
            continue;
        }
        double n;
        if (!readValue(p.countType, n) || !(n >= 0) || n > 1e9) return fail("bad list count");
        uint64_t count = static_cast<uint64_t>(n);
        bool wanted = static_cast<int>(i) == listProperty;
        for (uint64_t k = 0; k < count; ++k) {
            if (!wanted) {
                if (!skipValue(p.type)) return fail("data ends inside a list");
                continue;
            }
            double v;
            if (!readValue(p.type, v)) return fail("bad or missing list entry");
            values.push_back(toIndex(v));
        }
    }
    endAsciiLine();
    return true;
}

// Reads the first instance's values for the property indices in `wanted` into values[w], skipping
// lists, then restores pos_ and error_, so nothing is consumed and no error remains. Example:
// wanted {0, 1, 2} on a vertex element gives its first x, y and z. False for an empty element or
// data that ends early; values may then be partly written.
bool PlyFile::peekFirst(const PlyElement& element, std::span<const int> wanted, double* values) {
    const size_t start = pos_;
    const std::string error = error_;
    bool ok = element.count > 0;
    for (size_t i = 0; ok && i < element.properties.size(); ++i) {
        const PlyProperty& p = element.properties[i];
        if (p.isList) {
            double n;
            ok = readValue(p.countType, n) && n >= 0 && n <= 1e9;
            for (uint64_t k = 0; ok && k < static_cast<uint64_t>(n); ++k) ok = skipValue(p.type);
            continue;
        }
        double v = 0;
        ok = readValue(p.type, v);
        for (size_t w = 0; w < wanted.size(); ++w)
            if (wanted[w] == static_cast<int>(i)) values[w] = v;
    }
    pos_ = start;
    error_ = error;
    return ok;
}

// With no properties there is nothing in the data to pass. Binary rows without lists all have one
// size, so the element is jumped over after a check done by division to avoid overflow; otherwise
// it is read instance by instance.
bool PlyFile::skipElement(const PlyElement& element) {
    if (element.properties.empty()) return true;
    bool fixed = format_ != PlyFormat::Ascii;
    size_t rowSize = 0;
    for (const PlyProperty& p : element.properties) {
        fixed &= !p.isList;
        // rowSize also adds the entry types of lists, but it is used only when no list is present.
        rowSize += plyTypeSize(p.type);
    }
    if (fixed) {
        if (rowSize && element.count > (size_ - pos_) / rowSize) {
            pos_ = size_;
            return fail("data ends inside an element");
        }
        pos_ += element.count * rowSize;
        return true;
    }
    std::vector<int64_t> ignored;
    for (uint64_t r = 0; r < element.count; ++r)
        if (!readListInstance(element, -1, ignored)) return false;
    return true;
}
