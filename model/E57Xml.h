#pragma once
// What the XML section of an E57 file says about its scans: for every child of
// `data3D`, the point records' fields (the prototype, in bytestream order), where the
// compressed vector lies, how many records it holds, the scan's pose and the limits
// that scale its colours and intensity. Everything else in the section is ignored;
// `images2D` is only counted.
//
// Limits: only the bit-pack codec is read (an empty `codecs` vector, which every writer
// seen uses); nested structures in a prototype are flattened depth first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e57 {

enum class FieldKind : uint8_t { Integer, ScaledInteger, Float32, Float64 };

// The fields the reader uses; every other field is skipped whole.
enum class Role : uint8_t {
    None,
    CartesianX,
    CartesianY,
    CartesianZ,
    Range,
    Azimuth,
    Elevation,
    Red,
    Green,
    Blue,
    Intensity,
    CartesianInvalid,
    SphericalInvalid,
    ColourInvalid,
    IntensityInvalid,
    NormalX,
    NormalY,
    NormalZ,
};

struct Field {
    std::string name;
    FieldKind kind = FieldKind::Float64;
    Role role = Role::None;
    int64_t minimum = 0, maximum = 0;  // integer kinds
    double scale = 1, offset = 0;      // scaled integers: value = raw * scale + offset
    unsigned bits = 64;                // bits a value takes in its bytestream
};

struct Limits {
    double minimum = 0, maximum = 0;
    bool given = false;
};

struct Scan {
    std::string name;
    uint64_t fileOffset = 0;  // physical offset of the compressed vector's section
    uint64_t recordCount = 0;
    std::vector<Field> fields;
    double rotation[4] = {1, 0, 0, 0};  // quaternion w, x, y, z, normalised
    double translation[3] = {0, 0, 0};
    Limits colour[3];  // red, green, blue
    Limits intensity;

    bool has(Role role) const;
    // The limits that scale a colour or intensity field: the scan's, else the field's
    // own range.
    Limits limitsFor(const Field& field) const;
};

struct Document {
    std::vector<Scan> scans;
    size_t images = 0;
};

// Parses `n` bytes of XML; false with `error` set when the text is no E57 document or a
// scan cannot be read.
bool parseXml(const char* text, size_t n, Document& out, std::string& error);

}  // namespace e57
