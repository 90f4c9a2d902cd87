#pragma once
// Baseline JPEG decoder: sequential, Huffman-coded, 8-bit samples, one or three
// components. Everything else (progressive, lossless, arithmetic, 12-bit) is refused.
#include <cstddef>
#include <cstdint>

enum JpegResult : int {
    jpegOk = 0,
    jpegNotJpeg = 1,
    jpegUnsupported = 2,
    jpegOutOfMemory = 3,
    jpegSyntaxError = 5,
    jpegScanDone = 6,  // internal: the scan is decoded, colour conversion still to come
};

using JpegAllocFn = void* (*)(size_t bytes);
using JpegReleaseFn = void (*)(void* block);

// One entry of a Huffman lookup: code length (0 = no such code) and symbol.
struct JpegHuffEntry {
    uint8_t length;
    uint8_t symbol;
};

// One Huffman table. Codes of up to kFastBits bits, which are nearly all the codes a
// photograph uses, are found with one lookup by the next kFastBits bits of the stream;
// longer ones by their place in the canonical order (T.81 F.2.2.3), a comparison per
// length. A table this small costs little to build, which matters for small images.
struct JpegHuffTable {
    static constexpr int kFastBits = 9;
    JpegHuffEntry fast[1 << kFastBits];  // length 0: a longer code, or none
    int32_t maxCode[17];                 // largest code of each length, -1 for none
    int32_t valueOffset[17];             // a code of length L is symbol code + valueOffset[L]
    uint8_t symbols[256];

    // From the 16 code counts of a DHT segment (codes of length 1 to 16) and the symbols
    // in code order; false when the counts ask for more codes than a length has.
    bool build(const uint8_t* counts, const uint8_t* symbolList);
    // The code at the top of bits (16 or more valid bits there).
    JpegHuffEntry lookup(uint64_t bits) const {
        JpegHuffEntry e = fast[bits >> (64 - kFastBits)];
        return e.length ? e : lookupLong(bits);
    }
    JpegHuffEntry lookupLong(uint64_t bits) const {
        for (unsigned len = kFastBits + 1; len <= 16; ++len) {
            int32_t code = int32_t(bits >> (64 - len));
            if (code <= maxCode[len]) return {uint8_t(len), symbols[code + valueOffset[len]]};
        }
        return {0, 0};
    }
};

// A short AC code together with its magnitude bits: the coefficient it gives, the
// zero run before it and the bits both take (0 = not short enough, decode the long way);
// or a short end-of-block code.
struct JpegAcValue {
    int16_t value;
    uint8_t run;  // kEndOfBlock: the end-of-block code, no coefficient
    uint8_t length;
    static constexpr uint8_t kEndOfBlock = 64;
};

struct JpegComponent {
    uint8_t id;
    uint8_t h, v;  // sampling factors
    uint8_t quantTable;
    uint8_t dcTable, acTable;
    int dcPredictor;
    unsigned width, height;  // samples that belong to the image
    unsigned stride, rows;   // the plane as allocated: whole MCUs
    uint8_t* plane;
};

// Where decodeRgba puts the picture. rows() is asked once, after the scan has decoded
// and only colour conversion is left, for the first of `height` rows of at least
// width * 4 bytes each, rowBytes apart; the decoder writes R, G, B, A into the first
// width * 4 bytes of each and nothing else. Null makes the decode fail with
// jpegOutOfMemory.
struct JpegRgbaTarget {
    virtual uint8_t* rows(unsigned width, unsigned height, size_t& rowBytes) = 0;

protected:
    ~JpegRgbaTarget() = default;
};

struct JpegDecoder {
    // A forged frame header may claim up to 65535 x 65535 pixels; beyond this many
    // pixels the image is refused as unsupported instead of allocated.
    static constexpr uint64_t kDefaultMaxPixels = uint64_t(1) << 27;

    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Decodes one image; the decoder can be used again after release().
    int decode(const uint8_t* bytes, size_t length);
    // Like decode, but a colour image goes as RGBA (A = alpha) into the rows `target`
    // gives instead of into rgb, which stays null, and its planes are let go as soon as
    // it is there. A grey image is decoded as by decode and the target is not asked.
    int decodeRgba(const uint8_t* bytes, size_t length, JpegRgbaTarget& target, uint8_t alpha);
    // Frees the component planes, the RGB buffer and the kept blocks (safe to call twice).
    void release();
    // Bytes held in blocks kept for the next image (see recycleBlocks).
    size_t keptBytes() const;

    // After a successful decode: three components give rgb (width*height*3, rows top
    // down); one component gives a compact width*height grey plane.
    const uint8_t* grey() const { return componentCount == 1 ? comps[0].plane : nullptr; }

    JpegAllocFn allocFn;
    JpegReleaseFn releaseFn;
    uint64_t maxPixels = kDefaultMaxPixels;
    // With recycleBlocks set, the blocks of one image are kept when the next decode
    // starts (or a decode fails) and handed out again for requests they can hold: a
    // decoder used for image after image then writes into memory it has touched before,
    // which costs far less than fresh pages on the machines this runs on. Kept blocks
    // are larger than some requests, so leave this off where a sanitizer should see
    // every overrun at the exact end of a block.
    bool recycleBlocks = false;

    int status = jpegOk;
    unsigned width = 0, height = 0;
    unsigned componentCount = 0;
    JpegComponent comps[3] = {};
    unsigned hMax = 1, vMax = 1;
    unsigned mcuWidth = 8, mcuHeight = 8;
    unsigned mcusAcross = 0, mcusDown = 0;
    unsigned restartInterval = 0;
    uint8_t quant[4][64] = {};  // file (zig-zag) order
    unsigned quantDefined = 0;  // bit per table
    unsigned largeQuant = 0;    // bit per table holding a quantiser above 128
    unsigned huffDefined = 0;   // bit per lookup table (0 DC0, 1 DC1, 2 AC0, 3 AC1)
    uint8_t* rgb = nullptr;

    // Cursor into the file and the segment being read.
    const uint8_t* cursor = nullptr;
    size_t remaining = 0;
    size_t segmentLength = 0;

    // Bit reader: valid bits are the top bitCount bits of bitBuffer.
    uint64_t bitBuffer = 0;
    int bitCount = 0;
    bool dataEnded = false;    // end of entropy-coded data reached; 1-bits follow
    bool badMarker = false;    // the data ended at a marker that is not allowed there
    uint64_t paddingBits = 0;  // 1-bits supplied past the end of the data
    int32_t block[64] = {};

    JpegHuffTable huff[4];  // not zeroed up front: a DHT fills a whole table
    // Per AC table, indexed by the top kAcValueBits bits: most coefficients of a photograph
    // are decoded with this one lookup.
    static constexpr int kAcValueBits = 10;
    JpegAcValue acValues[2][1 << kAcValueBits];

private:
    struct Block {
        void* p;
        size_t capacity;
    };
    // Six at most are live at once (three planes, one being enlarged, the RGB buffer and
    // a row of scratch); as many stay kept.
    static constexpr unsigned kBlockSlots = 8;
    Block liveBlocks_[kBlockSlots] = {};
    Block keptBlocks_[kBlockSlots] = {};
    JpegRgbaTarget* rgbaTarget_ = nullptr;
    uint8_t rgbaAlpha_ = 255;

    int start(const uint8_t* bytes, size_t length);
    void dropImage();
    Block takeKept(size_t bytes);
    void keep(Block b);
    int convertColour(const bool* lastDown, uint8_t* scratch);
    int parseMarkers();
    int readFrame();
    int readHuffmanTables();
    void buildAcValues(unsigned table);
    int readQuantTables();
    int readRestartInterval();
    int readScanHeader();
    int allocatePlanes();
    int decodeScan();
    int decodeMcu(unsigned mx, unsigned my);
    int decodeBlock(JpegComponent& c, uint8_t* out, unsigned stride);
    template <bool kClampShort>
    int decodeBlockAs(JpegComponent& c, uint8_t* out, unsigned stride);
    int checkRestart(unsigned n);
    void refill();
    bool paddingConsumed() const;
    int finishImage();
    int enlarge(JpegComponent& c, bool* lastDown);
    const uint8_t* imageRow(const JpegComponent& c, bool lastDown, unsigned y,
                            uint8_t* scratch) const;
    void* allocate(size_t bytes);
    void freeBlock(void* p);
};
