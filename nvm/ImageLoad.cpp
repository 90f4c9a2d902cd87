/*
 * Loads JPEG photographs into RGBA texel buffers and keeps the memory for the next load.
 * ImageWorkspace::load rejects paths acceptDataFile refuses, reads the whole file into one growing
 * buffer and closes it. decode then runs the decoder with a TexelTarget, which sizes the texel
 * buffer, optionally to powers of two, and blackens the padding before handing the rows over.
 * Parts is created on the first load and lives until release; takeTexels passes the texel buffer
 * to the caller, and loadJpegImage is a one-off workspace that does exactly that.
 */
#include "nvm/ImageLoad.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/MessageLog.h"
#include "jpeg/JpegDecoder.h"
#include "model/DataFile.h"

namespace {

// Alpha of every texel: the padding written by fillBlack and the decoded pixels, which get it
// through decodeRgba.
constexpr uint8_t kTexelAlpha = 200;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Running out of memory for the file or the texture ends the program.
void* mustAllocate(size_t bytes) {
    // malloc(0) may return null without failing; asking for at least one byte makes null always
    // mean out of memory.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) {
        std::fprintf(stderr, "Out of memory (%zu bytes)\n", bytes);
        std::abort();
    }
    return p;
}

// Malloc'd bytes that only grow; growing drops the contents, which nobody needs then.
class GrowingBuffer {
public:
    GrowingBuffer() = default;
    ~GrowingBuffer() { std::free(data_); }
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;

    uint8_t* reserve(size_t bytes) {
        // Freeing before allocating keeps the old and new blocks from being held at once, which
        // realloc could not promise.
        if (data_ && bytes <= capacity_) return data_;
        std::free(std::exchange(data_, nullptr));
        data_ = static_cast<uint8_t*>(mustAllocate(bytes));
        capacity_ = bytes;
        return data_;
    }
    uint8_t* take() {
        // The caller now owns the block, so a capacity of 0 makes the next reserve allocate
        // afresh.
        capacity_ = 0;
        return std::exchange(data_, nullptr);
    }
    uint8_t* data() const { return data_; }
    size_t capacity() const { return capacity_; }

private:
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
};

// Whole file into `bytes`; 0 when it is empty or no regular file (a directory opens
// for reading here but has no size to speak of).
size_t readWholeFile(std::FILE* f, GrowingBuffer& bytes) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
    // A short read returns fewer bytes than the file holds, and that count is the size the decoder
    // is given.
    return std::fread(bytes.reserve(size_t(st.st_size)), 1, size_t(st.st_size), f);
}

void fillBlack(uint8_t* texels, size_t count) {
    const uint8_t black[4] = {0, 0, 0, kTexelAlpha};
    for (size_t i = 0; i < count; ++i) std::memcpy(texels + 4 * i, black, 4);
}

// Gives the decoder the rows of a bufferWidth x bufferHeight texel buffer whose padding
// right of and below the picture has been written already: a reused buffer still holds
// the last photograph there.
class TexelTarget final : public JpegRgbaTarget {
public:
    TexelTarget(GrowingBuffer& texels, bool padToPowerOfTwo)
        : texels_(texels), pad_(padToPowerOfTwo) {}

    uint8_t* rows(unsigned width, unsigned height, size_t& rowBytes) override {
        // For example, 4000 x 3000 padded becomes 4096 x 4096, so rowBytes is 16384.
        bufferWidth = pad_ ? nextPowerOfTwo(width) : width;
        bufferHeight = pad_ ? nextPowerOfTwo(height) : height;
        rowBytes = size_t(bufferWidth) * 4;
        uint8_t* t = texels_.reserve(rowBytes * bufferHeight);
        // Right-hand padding of each picture row, 96 texels per row in the 4000-wide example;
        // skipped when there is none.
        for (unsigned y = 0; y < height && width < bufferWidth; ++y)
            fillBlack(t + y * rowBytes + size_t(width) * 4, bufferWidth - width);
        // Whole rows below the picture, 1096 rows of 4096 texels in the example; a count of 0 when
        // height is not padded.
        fillBlack(t + height * rowBytes, size_t(bufferHeight - height) * bufferWidth);
        return t;
    }

    unsigned bufferWidth = 0, bufferHeight = 0;

private:
    GrowingBuffer& texels_;
    bool pad_;
};

}  // namespace

struct ImageWorkspace::Parts {
    Parts() { decoder.recycleBlocks = true; }
    JpegDecoder decoder;
    GrowingBuffer file, texels;
};

unsigned nextPowerOfTwo(unsigned v) {
    unsigned p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

uint8_t* loadJpegImage(const char* path, TextureInfo& info, bool padToPowerOfTwo) {
    ImageWorkspace workspace;
    // The buffer is taken before the workspace goes out of scope, so its destructor frees only the
    // file bytes and the decoder.
    return workspace.load(path, info, padToPowerOfTwo) ? workspace.takeTexels() : nullptr;
}

ImageWorkspace::ImageWorkspace() = default;
ImageWorkspace::~ImageWorkspace() = default;

uint8_t* ImageWorkspace::load(const char* path, TextureInfo& info, bool padToPowerOfTwo) {
    logLine(2, "Loading texture %s", path);
    if (!acceptDataFile(path)) return nullptr;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        logError("Error accessing %s", path);
        return nullptr;
    }
    // Created on the first load, and again after release.
    if (!parts_) parts_ = std::make_unique<Parts>();
    const size_t size = readWholeFile(file.get(), parts_->file);
    // The handle is closed before decoding, since the bytes are all in memory.
    file.reset();
    // Also reached on a failed stat, a non-regular file or a read that returns nothing.
    if (size == 0) {
        logError("File size is 0 while opening %s", path);
        return nullptr;
    }
    return decode(path, size, info, padToPowerOfTwo);
}

uint8_t* ImageWorkspace::decode(const char* path, size_t size, TextureInfo& info,
                                bool padToPowerOfTwo) {
    JpegDecoder& d = parts_->decoder;
    TexelTarget target(parts_->texels, padToPowerOfTwo);
    if (d.decodeRgba(parts_->file.data(), size, target, kTexelAlpha) != jpegOk) {
        logError("Error while decoding JPEG %s", path);
        return nullptr;
    }
    if (d.componentCount != 3) {
        logError("Error while decoding %s, no color found", path);
        return nullptr;
    }
    const unsigned bw = target.bufferWidth, bh = target.bufferHeight;
    logLine(1, "Loading texture %dx%d into buffer %dx%d", int(d.width), int(d.height), int(bw),
            int(bh));
    info.imageWidth = d.width;
    info.imageHeight = d.height;
    info.bufferWidth = bw;
    info.bufferHeight = bh;
    // For example, 4000 / 4096 gives sMax = 0.9766.
    info.sMax = float(d.width) / float(bw);
    info.tMax = float(d.height) / float(bh);
    return parts_->texels.data();
}

uint8_t* ImageWorkspace::takeTexels() { return parts_ ? parts_->texels.take() : nullptr; }

size_t ImageWorkspace::heldBytes() const {
    if (!parts_) return 0;
    // Capacities, not the bytes the last photograph used.
    return parts_->file.capacity() + parts_->texels.capacity() + parts_->decoder.keptBytes();
}

void ImageWorkspace::release() { parts_.reset(); }
