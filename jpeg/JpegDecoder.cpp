#include "jpeg/JpegDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

inline unsigned be16(const uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

inline bool isPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

inline unsigned ceilDiv(uint64_t a, uint64_t b) { return unsigned((a + b - 1) / b); }

// Bytes of entropy-coded data from `p` on: up to the marker that ends it (end of image,
// or any marker other than a restart), or to the end of the file. What follows the end
// marker is no data, however long.
size_t entropyCodedBytes(const uint8_t* p, size_t length) {
    const uint8_t* end = p + length;
    for (const uint8_t* q = p; q + 1 < end; q += 2) {
        q = static_cast<const uint8_t*>(std::memchr(q, 0xFF, size_t(end - q)));
        if (!q || q + 1 >= end) break;
        if (q[1] != 0x00 && (q[1] < 0xD0 || q[1] > 0xD7)) return size_t(q - p);
    }
    return length;
}

// Every block takes at least two bits (a DC code and an end-of-block code of at least one
// bit each), so a frame that claims more blocks than its scan's data can hold is forged
// or cut: refused before its planes are allocated. Without this a 152-byte file could
// claim the whole pixel limit and be decoded from the 1-bits supplied past its end.
bool scanCanHoldImage(const JpegDecoder& d) {
    constexpr uint64_t kMinBitsPerBlock = 2;
    uint64_t blocksPerMcu = 0;
    for (unsigned i = 0; i < d.componentCount; ++i) blocksPerMcu += d.comps[i].h * d.comps[i].v;
    const uint64_t blocks = uint64_t(d.mcusAcross) * d.mcusDown * blocksPerMcu;
    return uint64_t(entropyCodedBytes(d.cursor, d.remaining)) * 8 >= blocks * kMinBitsPerBlock;
}

}  // namespace

JpegDecoder::JpegDecoder() : allocFn(std::malloc), releaseFn(std::free) {}

JpegDecoder::~JpegDecoder() { release(); }

int JpegDecoder::decode(const uint8_t* bytes, size_t length) {
    rgbaTarget_ = nullptr;
    return start(bytes, length);
}

int JpegDecoder::decodeRgba(const uint8_t* bytes, size_t length, JpegRgbaTarget& target,
                            uint8_t alpha) {
    rgbaTarget_ = &target;
    rgbaAlpha_ = alpha;
    int result = start(bytes, length);
    rgbaTarget_ = nullptr;
    if (result == jpegOk && componentCount == 3) dropImage();
    return result;
}

int JpegDecoder::start(const uint8_t* bytes, size_t length) {
    dropImage();
    // Everything but the Huffman tables starts from zero; a table only counts once a
    // DHT segment has filled all of it.
    status = jpegOk;
    width = height = componentCount = 0;
    std::memset(comps, 0, sizeof comps);
    hMax = vMax = 1;
    mcuWidth = mcuHeight = 8;
    mcusAcross = mcusDown = 0;
    restartInterval = 0;
    quantDefined = huffDefined = largeQuant = 0;
    bitBuffer = 0;
    bitCount = 0;
    dataEnded = badMarker = false;
    paddingBits = 0;
    std::memset(block, 0, sizeof block);

    if (!bytes || length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return status = jpegNotJpeg;
    cursor = bytes + 2;
    remaining = length - 2;
    status = parseMarkers();
    if (status == jpegScanDone) status = finishImage();
    if (status != jpegOk) dropImage();
    return status;
}

int JpegDecoder::parseMarkers() {
    for (;;) {
        if (remaining < 2 || cursor[0] != 0xFF) return jpegSyntaxError;
        // Fill bytes (extra 0xFF) may precede any marker.
        while (remaining >= 2 && cursor[1] == 0xFF) {
            ++cursor;
            --remaining;
        }
        if (remaining < 2) return jpegSyntaxError;
        unsigned marker = cursor[1];
        cursor += 2;
        remaining -= 2;
        bool known = marker == 0xC0 || marker == 0xC4 || marker == 0xDB || marker == 0xDD ||
                     marker == 0xDA || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!known) return jpegUnsupported;
        if (remaining < 2) return jpegSyntaxError;
        unsigned len = be16(cursor);
        if (len < 2 || len > remaining) return jpegSyntaxError;
        segmentLength = len - 2;
        cursor += 2;
        remaining -= 2;
        const uint8_t* next = cursor + segmentLength;
        size_t nextRemaining = remaining - segmentLength;
        int r = jpegOk;
        switch (marker) {
        case 0xC0: r = readFrame(); break;
        case 0xC4: r = readHuffmanTables(); break;
        case 0xDB: r = readQuantTables(); break;
        case 0xDD: r = readRestartInterval(); break;
        case 0xDA:
            r = readScanHeader();
            if (r != jpegOk) return r;
            cursor = next;
            remaining = nextRemaining;
            if (!scanCanHoldImage(*this)) return jpegSyntaxError;
            r = allocatePlanes();
            return r != jpegOk ? r : decodeScan();
        default: break;  // application data and comments
        }
        if (r != jpegOk) return r;
        cursor = next;
        remaining = nextRemaining;
    }
}

int JpegDecoder::readFrame() {
    const uint8_t* p = cursor;
    size_t n = segmentLength;
    if (componentCount != 0) return jpegSyntaxError;  // one frame per image
    if (n < 6) return jpegSyntaxError;
    if (p[0] != 8) return jpegUnsupported;
    unsigned h = be16(p + 1), w = be16(p + 3), count = p[5];
    if (count != 1 && count != 3) return jpegUnsupported;
    if (n < 6 + 3 * size_t(count)) return jpegSyntaxError;
    if (w == 0) return jpegSyntaxError;
    if (h == 0) return jpegUnsupported;  // height given later by a DNL marker
    if (uint64_t(w) * h > maxPixels) return jpegUnsupported;

    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* q = p + 6 + 3 * i;
        JpegComponent& c = comps[i];
        c.id = q[0];
        c.h = q[1] >> 4;
        c.v = q[1] & 15;
        c.quantTable = q[2];
        if (c.h == 0 || c.v == 0) return jpegSyntaxError;
        if (!isPowerOfTwo(c.h) || !isPowerOfTwo(c.v)) return jpegUnsupported;
        if (c.quantTable >= 4) return jpegSyntaxError;
        // A lone component is coded block by block whatever its factors say.
        if (count == 1) c.h = c.v = 1;
        if (c.h > hMax) hMax = c.h;
        if (c.v > vMax) vMax = c.v;
    }
    width = w;
    height = h;
    componentCount = count;
    mcuWidth = 8 * hMax;
    mcuHeight = 8 * vMax;
    mcusAcross = ceilDiv(w, mcuWidth);
    mcusDown = ceilDiv(h, mcuHeight);
    for (unsigned i = 0; i < count; ++i) {
        JpegComponent& c = comps[i];
        c.width = ceilDiv(uint64_t(w) * c.h, hMax);
        c.height = ceilDiv(uint64_t(h) * c.v, vMax);
        c.stride = mcusAcross * 8 * c.h;
        c.rows = mcusDown * 8 * c.v;
        bool subsampled = c.h < hMax || c.v < vMax;
        if (subsampled && (c.width < 3 || c.height < 3)) return jpegUnsupported;
    }
    return jpegOk;  // the planes come once the scan shows it holds data enough for them
}

int JpegDecoder::allocatePlanes() {
    for (unsigned i = 0; i < componentCount; ++i) {
        JpegComponent& c = comps[i];
        c.plane = static_cast<uint8_t*>(allocate(size_t(c.stride) * c.rows));
        if (!c.plane) return jpegOutOfMemory;
    }
    if (componentCount == 3 && !rgbaTarget_) {
        rgb = static_cast<uint8_t*>(allocate(size_t(width) * height * 3));
        if (!rgb) return jpegOutOfMemory;
    }
    return jpegOk;
}

int JpegDecoder::readHuffmanTables() {
    const uint8_t* p = cursor;
    size_t n = segmentLength;
    while (n > 0) {
        if (n < 17) return jpegSyntaxError;
        unsigned classIndex = p[0];
        if (classIndex & ~0x13u) return jpegSyntaxError;
        unsigned index = classIndex & 3;
        if (index >= 2) return jpegUnsupported;
        size_t total = 0;
        for (int i = 1; i <= 16; ++i) total += p[i];
        if (n < 17 + total) return jpegSyntaxError;
        unsigned slot = (classIndex & 0x10 ? 2 : 0) + index;
        // Defined again only once the whole table is in place.
        huffDefined &= ~(1u << slot);
        if (!huff[slot].build(p + 1, p + 17)) return jpegSyntaxError;
        if (slot >= 2) buildAcValues(slot - 2);
        huffDefined |= 1u << slot;
        p += 17 + total;
        n -= 17 + total;
    }
    return jpegOk;
}

// Canonical codes: each length's codes follow on from the last code of the length
// before, doubled. A count that runs past the codes of its length is refused, and so are
// more than 256 symbols: they are bytes, so no table of this process has more.
bool JpegHuffTable::build(const uint8_t* counts, const uint8_t* symbolList) {
    constexpr unsigned kFast = kFastBits;
    std::memset(fast, 0, sizeof fast);
    uint32_t code = 0;
    unsigned s = 0;
    for (unsigned len = 1; len <= 16; ++len) {
        unsigned count = counts[len - 1];
        if (code + count > (1u << len) || s + count > sizeof symbols) return false;
        valueOffset[len] = int32_t(s) - int32_t(code);
        maxCode[len] = count ? int32_t(code + count - 1) : -1;
        for (unsigned k = 0; k < count && len <= kFast; ++k) {
            JpegHuffEntry e{uint8_t(len), symbolList[s + k]};
            uint32_t first = (code + k) << (kFast - len), span = 1u << (kFast - len);
            for (uint32_t j = 0; j < span; ++j) fast[first + j] = e;
        }
        std::memcpy(symbols + s, symbolList + s, count);
        s += count;
        code = (code + count) << 1;
    }
    maxCode[0] = valueOffset[0] = -1;
    return true;
}

void JpegDecoder::buildAcValues(unsigned table) {
    constexpr unsigned kBits = kAcValueBits;
    const JpegHuffTable& t = huff[2 + table];
    for (uint32_t i = 0; i < (1u << kBits); ++i) {
        JpegHuffEntry e = t.lookup(uint64_t(i) << (64 - kBits));
        unsigned run = e.symbol >> 4, size = e.symbol & 15;
        JpegAcValue& out = acValues[table][i];
        out = JpegAcValue{0, 0, 0};
        if (e.length != 0 && e.symbol == 0) {
            out = JpegAcValue{0, JpegAcValue::kEndOfBlock, e.length};
            continue;
        }
        // Zero runs and codes whose magnitude does not fit stay on the long way.
        if (e.length == 0 || size == 0 || e.length + size > kBits) continue;
        unsigned bits = (i >> (kBits - e.length - size)) & ((1u << size) - 1);
        int negative = bits < (1u << (size - 1));
        int value = int(bits) - (negative ? int((1u << size) - 1) : 0);
        out = JpegAcValue{int16_t(value), uint8_t(run), uint8_t(e.length + size)};
    }
}

int JpegDecoder::readQuantTables() {
    const uint8_t* p = cursor;
    size_t n = segmentLength;
    while (n > 0) {
        unsigned precisionIndex = p[0];
        if (precisionIndex > 3) return jpegSyntaxError;
        if (n < 65) return jpegSyntaxError;
        std::memcpy(quant[precisionIndex], p + 1, 64);
        quantDefined |= 1u << precisionIndex;
        const bool large = *std::max_element(p + 1, p + 65) > 128;
        largeQuant = (largeQuant & ~(1u << precisionIndex)) | unsigned(large) << precisionIndex;
        p += 65;
        n -= 65;
    }
    return jpegOk;
}

int JpegDecoder::readRestartInterval() {
    if (segmentLength < 2) return jpegSyntaxError;
    restartInterval = be16(cursor);
    return jpegOk;
}

int JpegDecoder::readScanHeader() {
    const uint8_t* p = cursor;
    size_t n = segmentLength;
    if (componentCount == 0 || n < 1) return jpegSyntaxError;
    unsigned count = p[0];
    if (count != componentCount) return jpegUnsupported;
    if (n < 1 + 2 * size_t(count) + 3) return jpegSyntaxError;
    for (unsigned i = 0; i < count; ++i) {
        JpegComponent& c = comps[i];
        if (p[1 + 2 * i] != c.id) return jpegSyntaxError;
        unsigned tables = p[2 + 2 * i];
        c.dcTable = static_cast<uint8_t>(tables >> 4);
        c.acTable = static_cast<uint8_t>(tables & 15);
        if (c.dcTable > 1 || c.acTable > 1) return jpegSyntaxError;
    }
    const uint8_t* sel = p + 1 + 2 * count;
    if (sel[0] != 0 || sel[1] != 63 || sel[2] != 0) return jpegUnsupported;
    // Tables the scan refers to must have been given.
    for (unsigned i = 0; i < count; ++i) {
        const JpegComponent& c = comps[i];
        if (!(huffDefined >> c.dcTable & 1) || !(huffDefined >> (2 + c.acTable) & 1))
            return jpegSyntaxError;
        if (!(quantDefined >> c.quantTable & 1)) return jpegSyntaxError;
    }
    return jpegOk;
}
