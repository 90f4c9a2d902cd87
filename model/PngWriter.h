#pragma once
// Pictures saved as PNG (screenshots, depth maps, decoded photographs): encoded in memory,
// then written through writeFileSafely, so a save that fails keeps the old file.
#include <cstdint>
#include <string>

// How the pixels lie in memory: 8 bits a channel, rows from the top, no padding.
enum class PngPixels { Grey, Rgb, Rgba };

// How the file stores them: as given, or in whatever smaller form (fewer channels, a
// palette) the encoder finds that decodes to the same pixels.
enum class PngLayout { AsGiven, Smallest };

// True, or false with the reason (the encoder's or the system's) in `error`.
bool savePng(const char* path, const uint8_t* pixels, unsigned width, unsigned height,
             PngPixels given, PngLayout stored, std::string& error);
