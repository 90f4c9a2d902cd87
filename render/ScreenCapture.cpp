/*
 * Reads the current read buffer back into a top-first RGBA array and encodes it with lodepng as an
 * 8-bit RGBA PNG, which writeFileSafely writes out. captureFrameToPng waits for the GL to finish
 * and then reads the pixels through readFrameUpright. Each failure (null name aside) is logged as
 * one "Unable to save screenshot" message before returning false: an empty drawable, no memory, an
 * encoder error or a failed write.
 */
#include "render/ScreenCapture.h"

#include <lodepng.h>

#include <new>
#include <string>

#include "engine/MessageLog.h"
#include "model/SafeWrite.h"
#include "render/GlHeaders.h"

std::vector<uint8_t> readFrameUpright(unsigned width, unsigned height) {
    std::vector<uint8_t> pixels;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    try {
        // A failed allocation comes back as an empty vector, which callers treat as failure; a
        // zero width or height also yields an empty vector.
        pixels.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Alignment 1 makes each row exactly width * 4 bytes, matching rowBytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL numbers rows from the bottom; the picture is stored from the top.
    for (unsigned i = 0; i < height; ++i) {
        // Picture row i is GL row height - 1 - i. With height 480, i = 0 reads GL row 479, the
        // top.
        glReadPixels(0, static_cast<GLint>(height - 1 - i), static_cast<GLsizei>(width), 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data() + rowBytes * i);
    }
    return pixels;
}

bool captureFrameToPng(const char* fileName, unsigned width, unsigned height) {
    if (fileName == nullptr) return false;
    glFlush();
    // Every queued drawing command must finish first, so the pixels read are the completed frame.
    glFinish();
    if (width == 0 || height == 0) {
        logError("Unable to save screenshot: %s", "the drawable is empty");
        return false;
    }
    const std::vector<uint8_t> pixels = readFrameUpright(width, height);
    if (pixels.empty()) {
        logError("Unable to save screenshot: %s", "no memory for the pixels");
        return false;
    }
    // Always colour type 6 (RGBA, 8 bits): the encoder's automatic choice would shrink
    // plain pictures to palettes, and tools reading the screenshots expect RGBA.
    lodepng::State state;
    state.encoder.auto_convert = 0;
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_RGBA;
    state.info_png.color.bitdepth = 8;
    std::vector<unsigned char> png;
    const unsigned error = lodepng::encode(png, pixels.data(), width, height, state);
    // On an encoder error, reason holds the encoder's text and the write is skipped. Otherwise
    // reason goes to writeFileSafely, and its content is what gets logged if the write fails.
    std::string reason = error ? lodepng_error_text(error) : "";
    if (!error && writeFileSafely(fileName, png.data(), png.size(), reason)) return true;
    logError("Unable to save screenshot: %s", reason.c_str());
    return false;
}
