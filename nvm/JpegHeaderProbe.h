#pragma once
// The pixel size of a JPEG photograph read from its frame header alone, without
// decoding: what loading a reconstruction needs to place measurements made relative to
// the image centre, at the cost of reading a few kilobytes per photograph. It walks the
// marker segments after SOI up to the first frame header (SOF0 to SOF15, any coding
// process), skipping the others (EXIF and thumbnails included) by their lengths. It
// does not check that the rest of the file decodes.
#include <cstddef>
#include <cstdint>

struct JpegFrameSize {
    unsigned width = 0, height = 0;
};

// The size from the file named path (UTF-8); false when the file cannot be read, is
// no JPEG, or reaches a scan or its end before a frame header with a non-zero size.
bool probeJpegSize(const char* path, JpegFrameSize& size);

// The same over bytes already in memory.
bool probeJpegSize(const uint8_t* bytes, size_t length, JpegFrameSize& size);
