#pragma once
// YCbCr (full range, as in JFIF) to interleaved RGB or RGBA, one row at a time. Both
// give the same R, G, B bytes.
#include <cstdint>

// Writes exactly width * 3 bytes.
void jpegYccToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned width,
                     uint8_t* rgb);
// Writes exactly width * 4 bytes: R, G, B and alpha for each pixel.
void jpegYccToRgbaRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, unsigned width,
                      uint8_t alpha, uint8_t* rgba);
