#include "nvm/ImageLoad.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/MessageLog.h"
#include "nvm/JpegDecoder.h"

namespace {

constexpr uint8_t kTexelAlpha = 200;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Running out of memory for the file or the texture ends the program.
void* mustAllocate(size_t bytes)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) {
        std::fprintf(stderr, "Out of memory (%zu bytes)\n", bytes);
        std::abort();
    }
    return p;
}

// Whole file into memory; size 0 when it is empty or no regular file (a directory
// opens for reading here but has no size to speak of).
std::unique_ptr<uint8_t, FreeDeleter> readWholeFile(std::FILE* f, size_t& size)
{
    size = 0;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
    std::unique_ptr<uint8_t, FreeDeleter> bytes(static_cast<uint8_t*>(mustAllocate(size_t(st.st_size))));
    size = std::fread(bytes.get(), 1, size_t(st.st_size), f);
    return bytes;
}

void fillTexels(const JpegDecoder& d, uint8_t* out, unsigned bufferWidth, unsigned bufferHeight)
{
    for (unsigned y = 0; y < bufferHeight; ++y) {
        uint8_t* row = out + size_t(y) * bufferWidth * 4;
        unsigned filled = 0;
        if (y < d.height) {
            const uint8_t* src = d.rgb + size_t(y) * d.width * 3;
            for (unsigned x = 0; x < d.width; ++x) {
                row[4 * x + 0] = src[3 * x + 0];
                row[4 * x + 1] = src[3 * x + 1];
                row[4 * x + 2] = src[3 * x + 2];
                row[4 * x + 3] = kTexelAlpha;
            }
            filled = d.width;
        }
        for (unsigned x = filled; x < bufferWidth; ++x) {
            row[4 * x + 0] = row[4 * x + 1] = row[4 * x + 2] = 0;
            row[4 * x + 3] = kTexelAlpha;
        }
    }
}

}  // namespace

unsigned nextPowerOfTwo(unsigned v)
{
    unsigned p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

uint8_t* loadJpegImage(const char* path, TextureInfo& info, bool padToPowerOfTwo)
{
    logLine(2, "Loading texture %s", path);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        logError("Error accessing %s", path);
        return nullptr;
    }
    size_t size = 0;
    auto bytes = readWholeFile(file.get(), size);
    file.reset();
    if (size == 0) {
        logError("File size is 0 while opening %s", path);
        return nullptr;
    }

    auto decoder = std::make_unique<JpegDecoder>();
    int result = decoder->decode(bytes.get(), size);
    bytes.reset();
    if (result != jpegOk) {
        logError("Error while decoding JPEG %s", path);
        return nullptr;
    }
    if (decoder->componentCount != 3) {
        logError("Error while decoding %s, no color found", path);
        return nullptr;
    }

    unsigned bw = padToPowerOfTwo ? nextPowerOfTwo(decoder->width) : decoder->width;
    unsigned bh = padToPowerOfTwo ? nextPowerOfTwo(decoder->height) : decoder->height;
    logLine(1, "Loading texture %dx%d into buffer %dx%d", int(decoder->width), int(decoder->height), int(bw),
            int(bh));
    auto* texels = static_cast<uint8_t*>(mustAllocate(size_t(bw) * bh * 4));
    fillTexels(*decoder, texels, bw, bh);

    info.imageWidth = decoder->width;
    info.imageHeight = decoder->height;
    info.bufferWidth = bw;
    info.bufferHeight = bh;
    info.sMax = float(decoder->width) / float(bw);
    info.tMax = float(decoder->height) / float(bh);
    return texels;
}
