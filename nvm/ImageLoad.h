#pragma once
// Reads a JPEG photograph into an RGBA buffer for texturing or colour look-ups.
#include <cstddef>
#include <cstdint>
#include <memory>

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

// What loading photograph after photograph keeps from one to the next: the file's bytes,
// the decoder with its planes and the RGBA texels. Each buffer grows to the largest
// photograph loaded and stays, because on the machines this runs on writing into fresh
// memory costs more than decoding into memory used before; a 12-megapixel photograph
// padded to 4096 x 4096 holds about 100 MB here between loads. The decoder writes
// straight into the texels, so they are the only copy of the pixels. One thread at a
// time.
class ImageWorkspace {
public:
    ImageWorkspace();
    ~ImageWorkspace();
    ImageWorkspace(const ImageWorkspace&) = delete;
    ImageWorkspace& operator=(const ImageWorkspace&) = delete;

    // As loadJpegImage, but the texels are this workspace's: valid, and the caller's to
    // change, until the next load or release. On failure the buffer is not touched.
    uint8_t* load(const char* path, TextureInfo& info, bool padToPowerOfTwo);
    // Hands the texel buffer over, to be freed with std::free; the next load makes another.
    uint8_t* takeTexels();
    // Bytes held for the next load.
    size_t heldBytes() const;
    // Frees everything; the next load starts afresh.
    void release();

private:
    struct Parts;
    uint8_t* decode(const char* path, size_t size, TextureInfo& info, bool padToPowerOfTwo);

    std::unique_ptr<Parts> parts_;
};
