#include "render/ScreenCapture.h"

#include <lodepng.h>

#include <new>

#include "engine/MessageLog.h"
#include "render/GlHeaders.h"

std::vector<uint8_t> readFrameUpright(unsigned width, unsigned height) {
    std::vector<uint8_t> pixels;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    try {
        pixels.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        return {};
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL numbers rows from the bottom; the picture is stored from the top.
    for (unsigned i = 0; i < height; ++i) {
        glReadPixels(0, static_cast<GLint>(height - 1 - i), static_cast<GLsizei>(width), 1,
                     GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() + rowBytes * i);
    }
    return pixels;
}

bool captureFrameToPng(const char* fileName, unsigned width, unsigned height) {
    if (fileName == nullptr) return false;
    glFlush();
    glFinish();
    if (width == 0 || height == 0) {
        logError("Unable to save screenshot: %s", "the drawable is empty");
        return false;
    }
    const std::vector<uint8_t> pixels = readFrameUpright(width, height);
    if (pixels.empty()) return false;
    const unsigned error = lodepng::encode(fileName, pixels.data(), width, height, LCT_RGBA, 8);
    if (error != 0) {
        logError("Unable to save screenshot: %s", lodepng_error_text(error));
        return false;
    }
    return true;
}
