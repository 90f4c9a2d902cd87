/*
 * Encodes an 8-bit pixel buffer to PNG bytes in memory with lodepng, then hands the whole buffer
 * to writeFileSafely. An encoder failure returns before any file is touched.
 */
#include "model/PngWriter.h"

#include <lodepng.h>

#include <vector>

#include "model/SafeWrite.h"

namespace {

// Rgba leaves the switch and reaches the final return, and so does any value outside the enum.
LodePNGColorType colourTypeOf(PngPixels given) {
    switch (given) {
    case PngPixels::Grey: return LCT_GREY;
    case PngPixels::Rgb: return LCT_RGB;
    case PngPixels::Rgba: break;
    }
    return LCT_RGBA;
}

}  // namespace

bool savePng(const char* path, const uint8_t* pixels, unsigned width, unsigned height,
             PngPixels given, PngLayout stored, std::string& error) {
    lodepng::State state;
    // Raw and stored colour types match, so with auto_convert off the file stores exactly the
    // given layout.
    state.info_raw.colortype = state.info_png.color.colortype = colourTypeOf(given);
    state.info_raw.bitdepth = state.info_png.color.bitdepth = 8;
    state.encoder.auto_convert = stored == PngLayout::Smallest;
    std::vector<unsigned char> png;
    if (const unsigned code = lodepng::encode(png, pixels, width, height, state)) {
        error = lodepng_error_text(code);
        return false;
    }
    return writeFileSafely(path, png.data(), png.size(), error);
}
