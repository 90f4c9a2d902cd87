#pragma once
// Reads a JPEG photograph into an RGBA buffer for texturing or colour look-ups.
#include <cstdint>

struct TextureInfo {
    unsigned imageWidth = 0, imageHeight = 0;    // decoded image
    unsigned bufferWidth = 0, bufferHeight = 0;  // returned buffer
    float sMax = 0, tMax = 0;                    // texture coordinates of the image's far corner
};

// Smallest power of two not below v (1 for 0).
unsigned nextPowerOfTwo(unsigned v);

// Decodes the JPEG file named path (UTF-8). Returns bufferWidth x bufferHeight texels of
// R, G, B, A (A = 200 everywhere), rows top down, the image in the top-left corner;
// padding texels are black. The caller frees the buffer with std::free. On failure logs
// the reason with the path, returns null and leaves info alone.
uint8_t* loadJpegImage(const char* path, TextureInfo& info, bool padToPowerOfTwo);
