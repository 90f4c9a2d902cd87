#pragma once
// LAS files laid out as the format's writers lay them out, for tests, the fuzz corpus and
// the bench: a public header of LAS 1.2, 1.3 or 1.4 with no variable-length records,
// then point records of any format 0 to 10 (fields the tests do not use are zero).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace las_test {

struct Point {
    double east, north, up;
    uint16_t intensity = 0;
    uint16_t rgb[3] = {0, 0, 0};
};

struct Layout {
    int minor = 2;  // LAS 1.minor
    int format = 3;
    uint16_t extraBytes = 0;
    double scale = 0.001;
    double offset[3] = {0, 0, 0};  // east, north, up
};

constexpr uint16_t kFormatLength[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
constexpr int kColourAt[11] = {-1, -1, 20, 28, -1, 28, -1, 30, 30, -1, 30};

// Header fields the tests change.
enum Field : size_t {
    kVersionMajor = 24,
    kVersionMinor = 25,
    kHeaderSize = 94,
    kPointOffset = 96,
    kPointFormat = 104,
    kRecordLength = 105,
    kLegacyCount = 107,
    kScale = 131,
    kPointCount = 247,
};

inline uint16_t headerSize(int minor) { return minor >= 4 ? 375 : minor == 3 ? 235 : 227; }
inline uint16_t recordLength(const Layout& l) {
    return uint16_t(kFormatLength[l.format] + l.extraBytes);
}

template <typename T>
void put(std::string& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

inline std::string header(const Layout& l, uint64_t count) {
    std::string h(headerSize(l.minor), '\0');
    std::memcpy(h.data(), "LASF", 4);
    h[kVersionMajor] = 1;
    h[kVersionMinor] = char(l.minor);
    put(h, kHeaderSize, headerSize(l.minor));
    put(h, kPointOffset, uint32_t(headerSize(l.minor)));
    h[kPointFormat] = char(l.format);
    put(h, kRecordLength, recordLength(l));
    // LAS 1.4 leaves the 32-bit count at 0 for the formats it introduced.
    put(h, kLegacyCount, uint32_t(l.minor >= 4 && l.format >= 6 ? 0 : count));
    for (int k = 0; k < 3; ++k) {
        put(h, kScale + 8 * size_t(k), l.scale);
        put(h, kScale + 24 + 8 * size_t(k), l.offset[k]);
    }
    if (l.minor >= 4) put(h, kPointCount, count);
    return h;
}

inline void appendRecord(std::string& out, const Layout& l, const Point& p) {
    std::string r(recordLength(l), '\0');
    const double at[3] = {p.east, p.north, p.up};
    for (int k = 0; k < 3; ++k)
        put(r, 4 * size_t(k), int32_t(std::llround((at[k] - l.offset[k]) / l.scale)));
    put(r, 12, p.intensity);
    if (kColourAt[l.format] >= 0)
        for (int k = 0; k < 3; ++k) put(r, size_t(kColourAt[l.format] + 2 * k), p.rgb[k]);
    out += r;
}

inline std::string file(const Layout& l, const std::vector<Point>& points) {
    std::string bytes = header(l, points.size());
    for (const Point& p : points) appendRecord(bytes, l, p);
    return bytes;
}

}  // namespace las_test
