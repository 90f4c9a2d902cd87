/*
 * Reads the E57 XML section with pugixml into a `Document`. Each `vectorChild` of `data3D` becomes
 * a `Scan`, holding the scan's name, its points' file offset and record count, the fields of its
 * prototype, its pose, and its colour and intensity limits. Nested Structure elements are
 * flattened in document order, and that order is the order of the bytestreams in each data packet.
 * Any part that cannot be read makes the whole parse fail with one message in `error`, while
 * `images2D` entries are only counted. `Scan::has` and `Scan::limitsFor` answer later questions
 * about the parsed fields.
 */
#include "model/E57Xml.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace e57 {

namespace {

// clang-format off
constexpr struct { const char* name; Role role; } kRoles[] = {
    {"cartesianX", Role::CartesianX},           {"cartesianY", Role::CartesianY},
    {"cartesianZ", Role::CartesianZ},           {"sphericalRange", Role::Range},
    {"sphericalAzimuth", Role::Azimuth},        {"sphericalElevation", Role::Elevation},
    {"colorRed", Role::Red},                    {"colorGreen", Role::Green},
    {"colorBlue", Role::Blue},                  {"intensity", Role::Intensity},
    {"cartesianInvalidState", Role::CartesianInvalid},
    {"sphericalInvalidState", Role::SphericalInvalid},
    {"isColorInvalid", Role::ColourInvalid},    {"isIntensityInvalid", Role::IntensityInvalid},
    {"normalX", Role::NormalX},                 {"normalY", Role::NormalY},
    {"normalZ", Role::NormalZ},
};
// clang-format on

// Extensions put their fields in a namespace ("nor:normalX"): roles go by the local name.
std::string_view localName(const char* name) {
    // The last colon is used, so anything before it is ignored, whatever the prefix.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

Role roleOf(const char* name) {
    const std::string_view local = localName(name);
    // Names not in `kRoles` get `Role::None`, and such fields are still read and kept.
    for (const auto& entry : kRoles)
        if (local == entry.name) return entry.role;
    return Role::None;
}

template <typename T>
bool parseNumber(const char* text, T& value) {
    std::string_view s(text);
    while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
    while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
    // from_chars accepts a leading minus but not a plus, so a plus sign is dropped here first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) {
        value = T(0);  // an element without text holds its type's zero
        return true;
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole trimmed text must be consumed, so "12abc" or "1 2" is refused.
    return ec == std::errc() && end == s.data() + s.size();
}

template <typename T>
bool attribute(pugi::xml_node node, const char* name, T& value) {
    pugi::xml_attribute a = node.attribute(name);
    // An absent attribute leaves `value` as it was and still counts as success, so callers preset
    // the defaults they want.
    return !a || parseNumber(a.value(), value);
}

// The value of a Float, Integer or ScaledInteger element.
bool numberValue(pugi::xml_node node, double& value) {
    const std::string_view type = node.attribute("type").value();
    if (type == "Float") return parseNumber(node.text().get(), value);
    // Any type other than Float is read as an integer. An unknown type sets `value` but returns
    // false.
    int64_t raw = 0;
    if (!parseNumber(node.text().get(), raw)) return false;
    double scale = 1, offset = 0;
    if (type == "ScaledInteger" &&
        !(attribute(node, "scale", scale) && attribute(node, "offset", offset)))
        return false;
    // For example, raw 2500 with scale 0.01 and offset 1 gives 26. Without those attributes, scale
    // 1 and offset 0 leave the raw value.
    value = double(raw) * scale + offset;
    return type == "Integer" || type == "ScaledInteger";
}

unsigned bitsFor(int64_t minimum, int64_t maximum) {
    const uint64_t range = uint64_t(maximum) - uint64_t(minimum);
    // This is the number of bits needed to hold `maximum - minimum`: 0..255 needs 8, -1..1 needs
    // 2, a constant field needs 0, and the full int64 range needs 64.
    return range == 0 ? 0u : 64u - unsigned(__builtin_clzll(range));
}

bool readInteger(pugi::xml_node node, bool scaled, Field& field) {
    field.kind = scaled ? FieldKind::ScaledInteger : FieldKind::Integer;
    // Without minimum and maximum attributes, the field spans all of int64 and so is packed in 64
    // bits.
    field.minimum = std::numeric_limits<int64_t>::min();
    field.maximum = std::numeric_limits<int64_t>::max();
    if (!attribute(node, "minimum", field.minimum) || !attribute(node, "maximum", field.maximum) ||
        field.maximum < field.minimum)
        return false;
    if (scaled &&
        !(attribute(node, "scale", field.scale) && attribute(node, "offset", field.offset)))
        return false;
    field.bits = bitsFor(field.minimum, field.maximum);
    // Rejects a scale or offset that parses to infinity or NaN, because every decoded value passes
    // through them.
    return std::isfinite(field.scale) && std::isfinite(field.offset);
}

bool readFields(pugi::xml_node prototype, std::vector<Field>& fields, std::string& error) {
    for (pugi::xml_node node : prototype.children()) {
        if (node.type() != pugi::node_element) continue;
        const std::string_view type = node.attribute("type").value();
        if (type == "Structure") {
            if (!readFields(node, fields, error)) return false;
            continue;
        }
        Field field;
        field.name = node.name();
        field.role = roleOf(node.name());
        bool ok = true;
        if (type == "Float") {
            // Only "single" gives 32-bit floats; any other precision, or none at all, is read as
            // 64-bit.
            const bool single = std::string_view(node.attribute("precision").value()) == "single";
            field.kind = single ? FieldKind::Float32 : FieldKind::Float64;
            field.bits = single ? 32 : 64;
        } else if (type == "Integer" || type == "ScaledInteger") {
            ok = readInteger(node, type == "ScaledInteger", field);
        } else {
            // String fields and any other type cannot be decoded, so the whole scan is refused.
            ok = false;
        }
        if (!ok) {
            error = "the point field " + field.name + " cannot be read";
            return false;
        }
        fields.push_back(std::move(field));
    }
    return true;
}

bool readLimits(pugi::xml_node parent, const char* minName, const char* maxName, Limits& limits) {
    pugi::xml_node lo = parent.child(minName), hi = parent.child(maxName);
    // With either bound absent, the pair stays as it was, and the call still succeeds.
    if (!lo || !hi) return true;
    limits.given = numberValue(lo, limits.minimum) && numberValue(hi, limits.maximum);
    return limits.given;
}

bool readAllLimits(pugi::xml_node scanNode, Scan& scan) {
    static const char* const kColour[3][2] = {{"colorRedMinimum", "colorRedMaximum"},
                                              {"colorGreenMinimum", "colorGreenMaximum"},
                                              {"colorBlueMinimum", "colorBlueMaximum"}};
    // When `colorLimits` is absent, its null node has no children, so each colour keeps its unset
    // limits.
    pugi::xml_node colour = scanNode.child("colorLimits");
    for (int k = 0; k < 3; ++k)
        if (!readLimits(colour, kColour[k][0], kColour[k][1], scan.colour[k])) return false;
    return readLimits(scanNode.child("intensityLimits"), "intensityMinimum", "intensityMaximum",
                      scan.intensity);
}

// A missing pose is the identity; a rotation of length zero is no rotation at all.
bool readPose(pugi::xml_node scanNode, Scan& scan, std::string& error) {
    pugi::xml_node pose = scanNode.child("pose");
    static const char* const kQuaternion[4] = {"w", "x", "y", "z"};
    static const char* const kAxes[3] = {"x", "y", "z"};
    bool ok = true;
    if (pugi::xml_node rotation = pose.child("rotation")) {
        double length = 0;
        for (int k = 0; k < 4; ++k) {
            scan.rotation[k] = 0;
            pugi::xml_node part = rotation.child(kQuaternion[k]);
            // A component that is absent counts as 0. Once one component fails, `ok` stays false
            // and the later ones are not parsed.
            ok = ok && (!part || numberValue(part, scan.rotation[k]));
            length += scan.rotation[k] * scan.rotation[k];
        }
        length = std::sqrt(length);
        if (ok && !(length > 0 && std::isfinite(length))) {
            error = "a scan's pose has no rotation";
            return false;
        }
        // Normalises the quaternion to unit length: for example, w = 2 with x, y and z all 0
        // becomes w = 1.
        for (double& q : scan.rotation) q /= length;
    }
    pugi::xml_node translation = pose.child("translation");
    for (int k = 0; k < 3; ++k) {
        pugi::xml_node part = translation.child(kAxes[k]);
        // Absent translation components keep the values `scan.translation` already held.
        ok = ok && (!part || numberValue(part, scan.translation[k]));
        ok = ok && std::isfinite(scan.translation[k]);
    }
    if (!ok) error = "a scan's pose cannot be read";
    return ok;
}

bool readScan(pugi::xml_node scanNode, Scan& scan, std::string& error) {
    scan.name = scanNode.child("name").text().get();
    pugi::xml_node points = scanNode.child("points");
    if (std::string_view(points.attribute("type").value()) != "CompressedVector") {
        error = "a scan has no compressed vector of points";
        return false;
    }
    if (!parseNumber(points.attribute("fileOffset").value(), scan.fileOffset) ||
        !parseNumber(points.attribute("recordCount").value(), scan.recordCount)) {
        error = "a scan's point count or offset cannot be read";
        return false;
    }
    // Any codec element at all is refused, so only scans with no codecs listed, which use the
    // default bit packing, are accepted.
    for (pugi::xml_node codec : points.child("codecs").children())
        if (codec.type() == pugi::node_element) {
            error = "a scan is compressed with a codec other than bit packing";
            return false;
        }
    if (!readFields(points.child("prototype"), scan.fields, error) ||
        !readPose(scanNode, scan, error))
        return false;
    if (!readAllLimits(scanNode, scan)) {
        error = "a scan's colour or intensity limits cannot be read";
        return false;
    }
    return true;
}

}  // namespace

bool Scan::has(Role role) const {
    for (const Field& f : fields)
        if (f.role == role) return true;
    return false;
}

Limits Scan::limitsFor(const Field& field) const {
    const Role colours[3] = {Role::Red, Role::Green, Role::Blue};
    for (int k = 0; k < 3; ++k)
        if (field.role == colours[k] && colour[k].given) return colour[k];
    if (field.role == Role::Intensity && intensity.given) return intensity;
    if (field.kind == FieldKind::Integer || field.kind == FieldKind::ScaledInteger) {
        const double scale = field.kind == FieldKind::Integer ? 1.0 : field.scale;
        const double offset = field.kind == FieldKind::Integer ? 0.0 : field.offset;
        // For example, a ScaledInteger field from 0 to 1000 with scale 0.001 and offset 0 gives
        // limits from 0 to 1. Float fields without file limits get an empty `Limits`.
        return {double(field.minimum) * scale + offset, double(field.maximum) * scale + offset,
                true};
    }
    return {};
}

bool parseXml(const char* text, size_t n, Document& out, std::string& error) {
    pugi::xml_document document;
    // Parses exactly `n` bytes, so the text does not need a terminating zero.
    const pugi::xml_parse_result parsed = document.load_buffer(text, n);
    if (!parsed) {
        error = std::string("the XML section is broken: ") + parsed.description();
        return false;
    }
    pugi::xml_node root = document.child("e57Root");
    if (!root) {
        error = "the XML section has no e57Root";
        return false;
    }
    // Scans are added in document order. With no `data3D` the file parses with no scans, and the
    // first unreadable scan stops the whole parse.
    for (pugi::xml_node child : root.child("data3D").children("vectorChild")) {
        Scan scan;
        if (!readScan(child, scan, error)) return false;
        out.scans.push_back(std::move(scan));
    }
    for (pugi::xml_node image : root.child("images2D").children("vectorChild")) {
        (void)image;
        ++out.images;
    }
    return true;
}

}  // namespace e57
