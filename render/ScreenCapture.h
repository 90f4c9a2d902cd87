#pragma once
// Reading the last drawn frame back and saving it as an RGBA PNG file.
#include <cstdint>
#include <vector>

// The frame in the current read buffer, `width` x `height` RGBA bytes, first row at the
// top of the picture. Empty when the buffer cannot be allocated.
std::vector<uint8_t> readFrameUpright(unsigned width, unsigned height);

// Reads the frame back and writes it to `fileName`. A failure to encode or write is
// logged with the encoder's text ("Unable to save screenshot: ...") and returns false.
bool captureFrameToPng(const char* fileName, unsigned width, unsigned height);
