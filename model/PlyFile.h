#pragma once
// Our PLY reading layer: header parsing and typed reads of selected properties from a
// memory-mapped file. Binary rows are converted straight from the mapping into the
// caller's flat records, with no intermediate copy.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/MappedFile.h"

enum class PlyType : uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };
enum class PlyFormat : uint8_t { Ascii, BinaryLittleEndian, BinaryBigEndian };

// Number types a caller may ask a scalar property to be stored as.
enum class PlyTarget : uint8_t { Float32, UInt8 };

struct PlyProperty {
    std::string name;
    PlyType type = PlyType::Float32;  // value type; for a list, the type of its entries
    bool isList = false;
    PlyType countType = PlyType::UInt8;  // lists only
};

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> properties;

    // Index of the property called `name` (exact, case-sensitive), or -1.
    int find(std::string_view propertyName) const;
};

// One scalar property to store: converted to `target` and written `offset` bytes into
// each destination record. A Float32 target has `shift` subtracted in double first (an
// origin that keeps large coordinates exact in a float).
struct PlySelection {
    int property;
    PlyTarget target;
    size_t offset;
    double shift = 0.0;
};

size_t plyTypeSize(PlyType type);
// Accepts the classic names (uchar, float, ...) and the sized aliases (uint8, float32, ...).
bool plyTypeFromName(std::string_view name, PlyType& type);

class PlyFile {
public:
    PlyFile() = default;
    ~PlyFile();
    PlyFile(const PlyFile&) = delete;
    PlyFile& operator=(const PlyFile&) = delete;

    // Maps the file read-only. False when it cannot be opened or mapped.
    bool mapFile(const char* path);
    // Reads from a caller-owned buffer that must outlive this object.
    void useMemory(const void* data, size_t size);

    // Parses and checks the header; the cursor then stands at the first element's data.
    // False when the data is not a PLY file (error() says why).
    bool readHeader();

    PlyFormat format() const { return format_; }
    const std::vector<PlyElement>& elements() const { return elements_; }
    const std::string& error() const { return error_; }

    // Whether `count` instances of the element can still fit in the unread data; lets a
    // caller refuse absurd counts before it allocates for them.
    bool mayHold(const PlyElement& element) const;
    // The same test for all elements at once, made right after the header.
    bool plausibleCounts() const;

    // Reads all instances of `element` (which must be the next one in the file) into
    // records `stride` bytes apart starting at `dest`, storing only the selected scalar
    // properties. False on truncated or malformed data; records read so far are kept.
    bool readRecords(const PlyElement& element, std::span<const PlySelection> selection, void* dest,
                     size_t stride);

    // Reads one instance of `element`; the entries of the list property `listProperty`
    // (or none when it is -1) are stored into `values`. False on bad data.
    bool readListInstance(const PlyElement& element, int listProperty,
                          std::vector<int64_t>& values);

    // Values of the scalar properties `wanted` in the first instance of `element` (the next
    // one in the file), read without moving on. False when that instance cannot be read.
    bool peekFirst(const PlyElement& element, std::span<const int> wanted, double* values);

    // Steps over every instance of `element`.
    bool skipElement(const PlyElement& element);

private:
    bool fail(const char* why);
    uint64_t minimumRowBytes(const PlyElement& element) const;
    bool parseHeaderLine(std::string_view line);
    bool nextToken(std::string_view& token);
    void endAsciiLine();
    bool readValue(PlyType type, double& value);
    bool skipValue(PlyType type);
    bool readFixedRows(const PlyElement& element, std::span<const PlySelection> selection,
                       uint8_t* dest, size_t stride);
    bool readRowsGeneric(const PlyElement& element, std::span<const PlySelection> selection,
                         uint8_t* dest, size_t stride);
    bool readAsciiRows(const PlyElement& element, std::span<const PlySelection> selection,
                       uint8_t* dest, size_t stride);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    std::unique_ptr<MappedFile> mapped_;
    PlyFormat format_ = PlyFormat::Ascii;
    std::vector<PlyElement> elements_;
    std::string error_;
};
