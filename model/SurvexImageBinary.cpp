// Items of the binary Survex 3D forms: Bv0.01 and versions 2 to 8.
#include <cstdint>

#include "model/SurvexImageParts.h"

namespace survex_detail {

namespace {

// Compares the bytes left with n instead of adding n to pos, so a huge n cannot wrap. On short
// data pos stays where it was and nothing is consumed.
bool getBytes(SurvexImage* image, size_t n, const uint8_t*& out) {
    if (image->data.size() - image->pos < n) return false;
    out = image->data.data() + image->pos;
    image->pos += n;
    return true;
}

bool getByte(SurvexImage* image, uint8_t& v) {
    const uint8_t* p;
    if (!getBytes(image, 1, p)) return false;
    v = *p;
    return true;
}

bool getUInt32(SurvexImage* image, uint32_t& v) {
    const uint8_t* p;
    if (!getBytes(image, 4, p)) return false;
    // Little-endian: bytes 01 02 00 00 give 0x201 = 513.
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

bool getInt32(SurvexImage* image, int32_t& v) {
    uint32_t u;
    if (!getUInt32(image, u)) return false;
    // 0xffffffff comes out as -1, which readV1Item takes as its stop code.
    v = static_cast<int32_t>(u);
    return true;
}

// Left, right, up and down of a cross-section: signed centimetres, 16 or 32 bits each.
bool getLrud(SurvexImage* image, bool wide) {
    for (double& v : image->lrud) {
        int32_t cm;
        if (wide) {
            if (!getInt32(image, cm)) return false;
        } else {
            const uint8_t* p;
            if (!getBytes(image, 2, p)) return false;
            // Sign-extends the 16-bit value: bytes 0x38 0xff give 0xff38, read as -200, so -2.00
            // m.
            cm = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
        }
        // Negative readings pass through unchanged. SectionCollector draws them as none.
        v = cm / 100.0;
    }
    return true;
}

bool skip(SurvexImage* image, size_t n) {
    const uint8_t* p;
    return getBytes(image, n, p);
}

// Three little-endian 32-bit centimetre values.
bool getPoint(SurvexImage* image, ImagePoint& point) {
    int32_t x, y, z;
    if (!getInt32(image, x) || !getInt32(image, y) || !getInt32(image, z)) return false;
    point = {x / 100.0, y / 100.0, z / 100.0};
    return true;
}

// A name ended by a line feed (Bv0.01 and version 2).
bool getLine(SurvexImage* image, std::string& out) {
    std::string_view line;
    size_t before = image->pos;
    if (!nextLine(image, line)) return false;
    // A name running into the end of the data has no line feed: the file is cut short.
    if (image->data[image->pos - 1] != '\n') {
        image->pos = before;
        return false;
    }
    // The name is cut from the raw data, one byte before pos, not from the view nextLine returns.
    const char* start = reinterpret_cast<const char*>(image->data.data()) + before;
    out.assign(start, image->pos - 1 - before);
    return true;
}

bool appendBytes(SurvexImage* image, uint32_t count) {
    const uint8_t* p;
    if (!getBytes(image, count, p)) return false;
    image->labelBuffer.append(reinterpret_cast<const char*>(p), count);
    return true;
}

// Versions 3 to 7: a length (one byte, or 254 and two bytes, or 255 and four) and the bytes
// to append to the current name.
bool appendCountedLabel(SurvexImage* image) {
    uint8_t b;
    if (!getByte(image, b)) return false;
    uint32_t len = b;
    if (b == 0xfe) {
        const uint8_t* p;
        if (!getBytes(image, 2, p)) return false;
        // Two-byte lengths count from 254, because one byte already covers 0 to 253: 0xfe 0x02
        // 0x00 gives 256.
        len = (uint32_t(p[0]) | uint32_t(p[1]) << 8) + 254u;
    } else if (b == 0xff) {
        // After 255 the four-byte value is the length as it stands.
        if (!getUInt32(image, len)) return false;
    }
    return appendBytes(image, len);
}

// Version 8: drop D bytes from the end of the current name, then append A bytes.
bool changeLabel(SurvexImage* image) {
    uint8_t b;
    if (!getByte(image, b)) return false;
    uint32_t drop, add;
    if (b != 0) {
        // High nibble drops, low nibble appends: 0x25 drops 2 bytes and appends 5.
        drop = b >> 4;
        add = b & 0x0f;
    } else {
        // A zero byte escapes to two full bytes, drop then append. Either one at 255 is replaced
        // by a 32-bit count.
        if (!getByte(image, b)) return false;
        drop = b;
        if (b == 0xff && !getUInt32(image, drop)) return false;
        if (!getByte(image, b)) return false;
        add = b;
        if (b == 0xff && !getUInt32(image, add)) return false;
    }
    // Dropping more than the name holds is bad format, and erase is never reached with a count
    // that is too large.
    if (drop > image->labelBuffer.size()) return false;
    image->labelBuffer.erase(image->labelBuffer.size() - drop);
    return appendBytes(image, add);
}

int bad(SurvexImage* image) { return failWith(image, ImgBadFormat); }

int labelledItem(SurvexImage* image, int code, int flags) {
    // Copies the name because later items keep editing labelBuffer.
    image->label = image->labelBuffer;
    image->flags = flags;
    return code;
}

}  // namespace

int readV1Item(SurvexImage* image, ImagePoint& point) {
    int32_t code;
    if (!getInt32(image, code)) return bad(image);
    switch (code) {
    // -1 is the stop code here. This form codes items in 32 bits, not bytes.
    case -1: return ImgStop;
    case 4: {
        if (!getPoint(image, point)) return bad(image);
        image->moveBeforeLine = false;
        // This form writes a station as a move to it followed by its name: deliver the
        // station alone, and the move only if a line then starts from it.
        uint32_t next;
        // Remembers where the peek at the next code starts, so it can be undone.
        size_t at = image->pos;
        if (getUInt32(image, next) && next == 2) {
            if (!getLine(image, image->label)) return bad(image);
            // Holds the move back. If a line follows, case 5 emits the move first.
            image->moveBeforeLine = true;
            image->current = point;
            return ImgLabel;
        }
        image->pos = at;
        return ImgMove;
    }
    case 5:
        if (!getPoint(image, point)) return bad(image);
        if (image->moveBeforeLine) {
            image->moveBeforeLine = false;
            // Traced: move P, name "a", line Q gives ImgLabel "a" at P, then ImgMove at P with
            // ImgLine Q queued behind it.
            queue(image, ImgLine, point, {}, 0);
            point = image->current;
            return ImgMove;
        }
        return ImgLine;
    case 2:
        if (!getLine(image, image->label)) return bad(image);
        return ImgLabel;
    default: return bad(image);
    }
}

int readV2Item(SurvexImage* image, ImagePoint& point) {
    uint8_t code;
    if (!getByte(image, code)) return bad(image);
    if (code == 0) return ImgStop;
    if (code == 4) return getPoint(image, point) ? ImgMove : bad(image);
    if (code >= 0x40 && code <= 0x7f) {
        // A version 2 station is its name line, then its point. The low 6 bits of the code are its
        // flags.
        if (!getLine(image, image->label) || !getPoint(image, point)) return bad(image);
        image->flags = code & 0x3f;
        return ImgLabel;
    }
    if (code >= 0x80 && code <= 0xbf) {
        if (!getPoint(image, point)) return bad(image);
        // Lines carry no name in version 2.
        image->label.clear();
        image->flags = code & 0x3f;
        return ImgLine;
    }
    return bad(image);
}

int readV3to7Item(SurvexImage* image, ImagePoint& point) {
    const int v = image->version;
    // Codes that only edit the name or are skipped loop on, until a code gives an item.
    while (true) {
        uint8_t code;
        if (!getByte(image, code)) return bad(image);
        std::string& label = image->labelBuffer;
        if (code == 0x00) {
            // A zero byte stops the read only when the name is already empty. Otherwise it just
            // clears the name.
            if (label.empty()) return ImgStop;
            label.clear();
        } else if (code <= 0x0e) {
            // Drop 16 characters, then go back past `code` more dots.
            if (label.size() < 16) return bad(image);
            // Example, code 2 on "a.b.c." plus 16 characters: "a.b.c.", then "a.b.c", then "a.b",
            // then "a.b.".
            label.erase(label.size() - 16);
            for (int i = 0; i < code; ++i) {
                size_t dot = label.rfind('.');
                if (dot == std::string::npos) return bad(image);
                label.erase(dot);
            }
            label.push_back('.');
        } else if (code == 0x0f) {
            return getPoint(image, point) ? ImgMove : bad(image);
        } else if (code <= 0x1f) {
            // Codes 0x10 to 0x1f drop 1 to 16 trailing characters.
            size_t n = code - 15u;
            if (n > label.size()) return bad(image);
            label.erase(label.size() - n);
        } else if (code == 0x20 || code == 0x21) {
            if (v < 4) return bad(image);
            // These codes are refused in version 3. Versions 4 to 6 skip 4 or 8 bytes, and version
            // 7 skips 2 or 3.
            size_t n = v <= 6 ? (code == 0x20 ? 4 : 8) : (code == 0x20 ? 2 : 3);
            if (!skip(image, n)) return bad(image);
        } else if (code == 0x22) {
            // Described for version 6 on, but cavern also writes it into versions 3 to 5,
            // and Survex's own reader takes it there.
            if (!skip(image, 20)) return bad(image);
            // The 20 bytes are skipped, and ImgErrorInfo is returned without their values.
            return ImgErrorInfo;
        } else if (code == 0x23 || code == 0x24) {
            // 0x24 skips nothing. It only has its version checked.
            if (v < 7 || !skip(image, code == 0x23 ? 4 : 0)) return bad(image);
        } else if (code >= 0x30 && code <= 0x33) {
            // 0x32 and 0x33 carry 32-bit readings, and 0x30 and 0x31 carry 16-bit ones.
            if (v < 5 || !appendCountedLabel(image) || !getLrud(image, code >= 0x32))
                return bad(image);
            return labelledItem(image, ImgXsect, code & kXsectEnd);
        } else if (code >= 0x40 && code <= 0x7f) {
            if (!appendCountedLabel(image) || !getPoint(image, point)) return bad(image);
            return labelledItem(image, ImgLabel, code & 0x3f);
        } else if (code >= 0x80 && code <= 0xbf) {
            if (!appendCountedLabel(image) || !getPoint(image, point)) return bad(image);
            return labelledItem(image, ImgLine, code & 0x3f);
        } else {
            return bad(image);
        }
    }
}

int readV8Item(SurvexImage* image, ImagePoint& point) {
    while (true) {
        uint8_t code;
        if (!getByte(image, code)) return bad(image);
        if (code <= 0x04) {
            // Codes 0 to 4 set the style. A 0 stops the read only when the style is already 0, so
            // a 0 after another style resets it first.
            if (code == 0 && image->style == 0) return ImgStop;
            image->style = code;
        } else if (code == 0x0f) {
            return getPoint(image, point) ? ImgMove : bad(image);
        } else if (code >= 0x10 && code <= 0x13) {
            static constexpr size_t kDateBytes[] = {0, 2, 3, 4};
            // 0x10 skips nothing, and 0x11 to 0x13 skip 2, 3 or 4 bytes.
            if (!skip(image, kDateBytes[code - 0x10])) return bad(image);
        } else if (code == 0x1f) {
            if (!skip(image, 20)) return bad(image);
            return ImgErrorInfo;
        } else if (code >= 0x30 && code <= 0x33) {
            if (!changeLabel(image) || !getLrud(image, code >= 0x32)) return bad(image);
            return labelledItem(image, ImgXsect, code & kXsectEnd);
        } else if (code >= 0x40 && code <= 0x7f) {
            // Unlike versions 3 to 7, 0x40 to 0x7f are lines here. With bit 0x20 set the line
            // keeps the current name, and no change byte follows. The flags are the low 5 bits.
            if (!(code & 0x20) && !changeLabel(image)) return bad(image);
            if (!getPoint(image, point)) return bad(image);
            return labelledItem(image, ImgLine, code & 0x1f);
        } else if (code >= 0x80) {
            if (!changeLabel(image) || !getPoint(image, point)) return bad(image);
            // Codes from 0x80 up are stations, with 7 bits of flags.
            return labelledItem(image, ImgLabel, code & 0x7f);
        } else {
            return bad(image);
        }
    }
}

}  // namespace survex_detail
