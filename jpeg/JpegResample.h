#pragma once
// Doubling of a subsampled plane with a fixed 4-tap filter (weights over 128, rounded,
// clamped). Sources need at least 3 samples along the doubled direction; the output
// may be cut short of twice the source to match the image.
#include <cstdint>

// Each source row of srcWidth samples becomes dstWidth samples, 2*srcWidth - 1 or
// 2*srcWidth.
void jpegDoubleAcross(const uint8_t* src, unsigned srcStride, unsigned srcWidth, unsigned rows,
                      uint8_t* dst, unsigned dstStride, unsigned dstWidth);

// srcRows rows become dstRows rows (2*srcRows - 1 or 2*srcRows), width samples each.
void jpegDoubleDown(const uint8_t* src, unsigned srcStride, unsigned srcRows, unsigned width,
                    uint8_t* dst, unsigned dstStride, unsigned dstRows);

// Output row j (< 2*srcRows) of jpegDoubleDown alone.
void jpegDoubleDownRow(const uint8_t* src, unsigned srcStride, unsigned srcRows, unsigned width,
                       unsigned j, uint8_t* out);
