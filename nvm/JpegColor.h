#pragma once
// YCbCr (full range, as in JFIF) to interleaved RGB, one row at a time.
#include <cstdint>

// Writes exactly width * 3 bytes.
void jpegYccToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned width, uint8_t* rgb);
