#pragma once
// What a point cloud needs of a LAS file (versions 1.0 to 1.4, point formats 0 to 10):
// the header's counts, record layout, scales and offsets, checked against the file's
// size before anyone allocates, and the linear unit its coordinate system names.
// Limits: compressed files (LAZ) are recognised and refused, not read; extra bytes,
// waveform packets and every variable-length record but the coordinate system are
// skipped; a unit implied only by an EPSG code (no unit key, no WKT) is not known.
#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of a LAS file: an open regular file read with pread, or memory.
class LasSource {
public:
    LasSource() = default;
    ~LasSource();
    LasSource(const LasSource&) = delete;
    LasSource& operator=(const LasSource&) = delete;

    // False for a name that does not open as a regular file.
    bool openFile(const char* name);
    void useMemory(const void* data, size_t size);

    uint64_t size() const { return size_; }
    // Exactly `n` bytes at `at`, or false (beyond the end, or a read error).
    bool read(uint64_t at, void* out, size_t n) const;

private:
    int fd_ = -1;
    const unsigned char* memory_ = nullptr;
    uint64_t size_ = 0;
};

struct LasHeader {
    int versionMajor = 0, versionMinor = 0;
    uint16_t headerSize = 0;
    uint32_t pointOffset = 0;  // where the point records start
    uint32_t vlrCount = 0;
    uint8_t pointFormat = 0;    // 0 to 10
    uint16_t recordLength = 0;  // the format's fields plus any extra bytes
    uint16_t formatLength = 0;  // the format's own fields
    int colourAt = -1;          // offset of red, green, blue (16 bits each), or -1
    uint64_t pointCount = 0;
    double scale[3] = {1, 1, 1};  // x (east), y (north), z (up)
    double offset[3] = {0, 0, 0};
    uint64_t extendedVlrStart = 0;  // LAS 1.4's records after the points, if any
    uint32_t extendedVlrCount = 0;
};

// Reads and checks the header: the signature, the version, a point format this reader
// knows, records at least as long as their format, a point count (the 32-bit one and
// LAS 1.4's 64-bit one) that the file can hold, finite scales and offsets. On failure
// `reason` says what is wrong in words.
bool readLasHeader(const LasSource& source, LasHeader& header, std::string& reason);

// The name of the linear unit the file's coordinate system (GeoTIFF keys or WKT) gives
// when it is not the metre ("US survey foot"), or empty.
std::string lasNonMetreUnit(const LasSource& source, const LasHeader& header);
