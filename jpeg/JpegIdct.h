#pragma once
// Integer 8x8 inverse DCT of a dequantised block (natural order), level-shifted by
// +128 and clamped to 0..255, written as 8 rows of 8 samples stride bytes apart.
#include <cstdint>

void jpegIdct8x8(const int32_t* block, uint8_t* out, unsigned stride);

// Largest dequantised coefficient magnitude the transform is fed; real 8-bit data stays
// far below it, and it keeps every intermediate inside 64-bit range (row outputs fit 32).
constexpr int32_t kJpegCoefLimit = 1 << 16;
