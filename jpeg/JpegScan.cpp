// Entropy-coded data of the single baseline scan: bit reader, Huffman decoding of the
// blocks, restart markers.
#include <bit>
#include <cstring>

#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegIdct.h"

namespace {

// Natural (row-major) position of the k-th coefficient in zig-zag order.
constexpr uint8_t kZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

inline int32_t clampCoef(int64_t v) {
    return int32_t(v < -kJpegCoefLimit ? -kJpegCoefLimit
                                       : (v > kJpegCoefLimit ? kJpegCoefLimit : v));
}

// The s-bit magnitude category value of T.81 F.2.2.1: small codes are negative.
// Written without a branch: the sign is as good as random.
inline int extendSign(uint32_t bits, unsigned s) {
    uint32_t negative = 0u - uint32_t(bits >> (s - 1) == 0);
    return int(bits) - int(((1u << s) - 1) & negative);
}

}  // namespace

// Tops the bit buffer up to at least 49 bits. Restart markers go into the buffer as
// data so the restart check can read them; after the end of the data, 1-bits follow.
void JpegDecoder::refill() {
    // Common case first: eight bytes ahead and none of them 0xFF.
    if (std::endian::native == std::endian::little && remaining >= 8 && bitCount <= 48) {
        uint64_t word;
        std::memcpy(&word, cursor, 8);
        uint64_t inv = ~word;  // a 0xFF byte is a zero byte here
        bool hasFF = ((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) != 0;
        if (!hasFF) {
            unsigned take = unsigned(63 - bitCount) >> 3;  // whole bytes that fit
            uint64_t bytesFirst = __builtin_bswap64(word);
            bitBuffer |= (bytesFirst >> (64 - 8 * take)) << (64 - 8 * take - bitCount);
            bitCount += int(8 * take);
            cursor += take;
            remaining -= take;
            return;
        }
    }
    while (bitCount <= 48) {
        unsigned byte;
        if (dataEnded) {
            byte = 0xFF;
            paddingBits += 8;
        } else if (remaining == 0) {
            dataEnded = true;
            continue;
        } else {
            byte = *cursor++;
            --remaining;
            if (byte == 0xFF) {
                unsigned next = remaining ? *cursor : 0xD9;
                if (next == 0x00) {
                    ++cursor;
                    --remaining;
                } else if (next >= 0xD0 && next <= 0xD7) {
                    bitBuffer |= uint64_t(0xFF) << (56 - bitCount);
                    bitCount += 8;
                    byte = next;
                    ++cursor;
                    --remaining;
                } else {
                    // End of image ends the data; any other marker here is only an
                    // error once the decoder needs the bits that should have been there.
                    badMarker = next != 0xD9;
                    dataEnded = true;
                    continue;
                }
            }
        }
        bitBuffer |= uint64_t(byte) << (56 - bitCount);
        bitCount += 8;
    }
}

bool JpegDecoder::paddingConsumed() const { return uint64_t(bitCount) < paddingBits; }

// A short code's value is below 512 in magnitude (its bits fit kAcValueBits), so with
// quantisers of at most 128, as photographs have, its coefficient stays inside
// kJpegCoefLimit and needs no clamp.
int JpegDecoder::decodeBlock(JpegComponent& c, uint8_t* out, unsigned stride) {
    static_assert((1 << (kAcValueBits - 1)) * 128 <= kJpegCoefLimit);
    if ((largeQuant >> c.quantTable & 1) != 0) return decodeBlockAs<true>(c, out, stride);
    return decodeBlockAs<false>(c, out, stride);
}

template <bool kClampShort>
int JpegDecoder::decodeBlockAs(JpegComponent& c, uint8_t* out, unsigned stride) {
    const JpegHuffTable& dcTab = huff[c.dcTable];
    const JpegHuffTable& acTab = huff[2 + c.acTable];
    const JpegAcValue* acShort = acValues[c.acTable];
    const uint8_t* q = quant[c.quantTable];
    uint64_t buf = bitBuffer;
    int count = bitCount;
    auto sync = [&] {
        bitBuffer = buf;
        bitCount = count;
    };
    // Refills are rare when only what the next step reads is asked for: 31 bits for a
    // code with its magnitude bits, kAcValueBits for the short look-up, which decodes
    // most coefficients. Their moment is past predicting, so fewer refills are fewer
    // mispredicted branches.
    auto ensure = [&](int bits) {
        if (count < bits) {
            sync();
            refill();
            buf = bitBuffer;
            count = bitCount;
        }
    };
    constexpr int kLongStep = 31;

    ensure(kLongStep);
    JpegHuffEntry e = dcTab.lookup(buf);
    if (e.length == 0) return sync(), jpegSyntaxError;
    buf <<= e.length;
    count -= e.length;
    unsigned s = e.symbol;
    if (s > 15) return sync(), jpegSyntaxError;
    int diff = 0;
    if (s) {
        diff = extendSign(uint32_t(buf >> (64 - s)), s);
        buf <<= s;
        count -= s;
    }
    // Real predictors stay within a few thousand; the clamp only keeps forged data from
    // overflowing.
    int pred = c.dcPredictor + diff;
    pred =
        pred < -kJpegCoefLimit ? -kJpegCoefLimit : (pred > kJpegCoefLimit ? kJpegCoefLimit : pred);
    c.dcPredictor = pred;
    int32_t dc = clampCoef(int64_t(pred) * q[0]);

    unsigned acCount = 0;
    for (unsigned k = 1; k < 64;) {
        ensure(kAcValueBits);
        JpegAcValue f = acShort[buf >> (64 - kAcValueBits)];
        if (f.length) {
            buf <<= f.length;
            count -= f.length;
            k += f.run;
            if (k > 63) {
                // The block's end is the one branch here no predictor guesses.
                if (f.run == JpegAcValue::kEndOfBlock) break;
                return sync(), jpegSyntaxError;
            }
            unsigned pos = kZigZag[k];
            const int32_t v = int32_t(f.value) * q[k];
            block[pos] = kClampShort ? clampCoef(v) : v;
            ++acCount;
            ++k;
            continue;
        }
        ensure(kLongStep);
        e = acTab.lookup(buf);
        if (e.length == 0) return sync(), jpegSyntaxError;
        unsigned run = e.symbol >> 4, size = e.symbol & 15;
        if (size == 0) {
            buf <<= e.length;
            count -= e.length;
            if (run == 15) {
                k += 16;
                continue;
            }
            if (e.symbol == 0) break;
            return sync(), jpegSyntaxError;
        }
        k += run;
        if (k > 63) return sync(), jpegSyntaxError;
        // Code and value bits leave the buffer in one step.
        int v = extendSign(uint32_t((buf << e.length) >> (64 - size)), size);
        buf <<= e.length + size;
        count -= e.length + size;
        unsigned pos = kZigZag[k];
        block[pos] = clampCoef(int64_t(v) * q[k]);
        ++acCount;
        ++k;
    }
    sync();

    if (acCount == 0) {
        // What the transform gives for a lone DC term, without running it.
        int v = ((dc + 4) >> 3) + 128;
        uint8_t fill = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        for (int r = 0; r < 8; ++r) std::memset(out + size_t(r) * stride, fill, 8);
        return jpegOk;
    }
    block[0] = dc;
    jpegIdct8x8(block, out, stride);
    // A fixed clear of the whole block costs less than a loop over what was written,
    // whose end no predictor guesses.
    std::memset(block, 0, sizeof block);
    return jpegOk;
}

int JpegDecoder::decodeMcu(unsigned mx, unsigned my) {
    for (unsigned i = 0; i < componentCount; ++i) {
        JpegComponent& c = comps[i];
        for (unsigned by = 0; by < c.v; ++by) {
            size_t row = (size_t(my) * c.v + by) * 8;
            for (unsigned bx = 0; bx < c.h; ++bx) {
                size_t col = (size_t(mx) * c.h + bx) * 8;
                int r = decodeBlock(c, c.plane + row * c.stride + col, c.stride);
                if (r != jpegOk) return r;
            }
        }
    }
    return jpegOk;
}

int JpegDecoder::checkRestart(unsigned n) {
    bitBuffer <<= bitCount & 7;
    bitCount &= ~7;
    if (bitCount < 16) refill();
    unsigned marker = unsigned(bitBuffer >> 48);
    bitBuffer <<= 16;
    bitCount -= 16;
    if (marker != 0xFFD0 + n) return jpegSyntaxError;
    if (badMarker && paddingConsumed()) return jpegSyntaxError;
    for (JpegComponent& c : comps) c.dcPredictor = 0;
    return jpegOk;
}

int JpegDecoder::decodeScan() {
    uint64_t total = uint64_t(mcusAcross) * mcusDown;
    uint64_t done = 0;
    unsigned restartIndex = 0;
    for (unsigned my = 0; my < mcusDown; ++my) {
        for (unsigned mx = 0; mx < mcusAcross; ++mx) {
            int r = decodeMcu(mx, my);
            if (r != jpegOk) return r;
            ++done;
            if (restartInterval && done % restartInterval == 0 && done < total) {
                r = checkRestart(restartIndex);
                if (r != jpegOk) return r;
                restartIndex = (restartIndex + 1) & 7;
            }
        }
    }
    if (badMarker && paddingConsumed()) return jpegSyntaxError;
    return jpegScanDone;
}
