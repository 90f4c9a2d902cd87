/*
 * Builds the label atlas with FreeType and decodes UTF-8 for layout. build renders every glyph
 * once to learn its size and packs them into shelves 256 texels wide, with the height rounded up
 * to a power of two. It then renders them again and copies each bitmap into place. textWidth walks
 * the text with nextCodePoint and sums the advances of the slots indexOf picks.
 */
#include "render/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>
#include <algorithm>
#include <memory>

#include "engine/MessageLog.h"

namespace {

constexpr unsigned kAtlasWidth = 256;
constexpr int kPadding = 1;  // blank texels between glyphs, so that none bleeds into the next

const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
};

// The inverse of indexOf: slots 0..94 are U+0020..U+007E and 95..190 are U+00A0..U+00FF, so slot
// 95 is 160.
uint32_t codePointOf(int index) {
    return index < 95 ? static_cast<uint32_t>(32 + index) : static_cast<uint32_t>(160 + index - 95);
}

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

unsigned nextPowerOfTwo(unsigned v) {
    unsigned p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Where the bitmaps go: rows of glyphs left to right. Returns the height used.
unsigned packShelves(Glyph* glyphs, int count) {
    unsigned x = 0, y = 0, rowHeight = 0;
    for (int i = 0; i < count; ++i) {
        Glyph& g = glyphs[i];
        // A glyph that would pass the right edge starts a new shelf below the tallest glyph of
        // this one. Glyphs 10 wide take 11 texels each, so 23 fit on a shelf: x reaches 253, and
        // 253 + 11 > 256.
        if (x + g.width + kPadding > kAtlasWidth) {
            x = 0;
            y += rowHeight + kPadding;
            rowHeight = 0;
        }
        g.x = static_cast<uint16_t>(x);
        g.y = static_cast<uint16_t>(y);
        x += g.width + kPadding;
        rowHeight = std::max(rowHeight, unsigned{g.height});
    }
    return y + rowHeight;
}

}  // namespace

const char* findLabelFont() {
    struct stat info;
    for (const char* file : kFontFiles)
        if (::stat(file, &info) == 0 && S_ISREG(info.st_mode)) return file;
    return nullptr;
}

int GlyphAtlas::indexOf(uint32_t c) {
    if (c >= 32 && c <= 126) return static_cast<int>(c - 32);
    if (c >= 160 && c <= 255) return static_cast<int>(95 + c - 160);
    // Anything outside the two ranges takes the slot of '?', 31.
    return '?' - 32;
}

uint32_t GlyphAtlas::nextCodePoint(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int extra = -1;
    if (lead >= 0xC2 && lead < 0xE0) extra = 1;
    else if (lead >= 0xE0 && lead < 0xF0) extra = 2;
    else if (lead >= 0xF0 && lead < 0xF5) extra = 3;
    // A bad lead byte, or a sequence cut short by the end of the text, gives U+FFFD with `at` just
    // past the lead, so the next byte is read afresh.
    if (extra < 0 || at + static_cast<size_t>(extra) > text.size()) return 0xFFFD;
    // The lead keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes. For C3 A9: 0xC3 &
    // 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t c = lead & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (next & 0x3Fu);
    }
    at += static_cast<size_t>(extra);
    return c;
}

int GlyphAtlas::textWidth(std::string_view utf8) const {
    int w = 0;
    for (size_t at = 0; at < utf8.size();) w += glyph(nextCodePoint(utf8, at)).advance;
    return w;
}

bool GlyphAtlas::build(const char* fontFile, unsigned pixelSize) {
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        logError("Cannot start FreeType for labels");
        return false;
    }
    // The face is declared after the library, so it is released first, as FreeType requires.
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLibrary, fontFile, 0, &rawFace) != 0) {
        logError("Cannot read the label font '%s'", fontFile);
        return false;
    }
    std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace);
    if (FT_Set_Pixel_Sizes(rawFace, 0, pixelSize) != 0) {
        logError("The label font '%s' has no %u pixel size", fontFile, pixelSize);
        return false;
    }
    // First the sizes, to pack; then the bitmaps again, into place.
    for (int i = 0; i < kGlyphCount; ++i) {
        Glyph& g = glyphs_[i];
        g = {};
        // A glyph FreeType cannot render stays all zero: it has no bitmap and no advance, and it
        // is skipped when copying.
        if (FT_Load_Char(rawFace, codePointOf(i), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = rawFace->glyph;
        g.width = static_cast<uint16_t>(std::min(slot->bitmap.width, 64u));
        g.height = static_cast<uint16_t>(std::min(slot->bitmap.rows, 64u));
        g.left = static_cast<int16_t>(slot->bitmap_left);
        g.top = static_cast<int16_t>(slot->bitmap_top);
        // The advance is in 26.6 fixed point. Adding 32 before the shift rounds to the nearest
        // pixel: 448 stays 7, while 480 becomes 8.
        g.advance = static_cast<int16_t>((slot->advance.x + 32) >> 6);
    }
    width = kAtlasWidth;
    height = nextPowerOfTwo(packShelves(glyphs_, kGlyphCount));
    coverage.assign(size_t{width} * height, 0);
    for (int i = 0; i < kGlyphCount; ++i) {
        const Glyph& g = glyphs_[i];
        if (g.width == 0 || FT_Load_Char(rawFace, codePointOf(i), FT_LOAD_RENDER) != 0) continue;
        const FT_Bitmap& b = rawFace->glyph->bitmap;
        for (unsigned row = 0; row < g.height; ++row) {
            // pitch is the byte count of one source row, which may differ from the bitmap's width.
            const unsigned char* from = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
            std::copy(from, from + g.width, coverage.begin() + (g.y + row) * width + g.x);
        }
    }
    // Rounded outward: the ascender up, and the negative descender down by the shift.
    ascender = static_cast<int>((rawFace->size->metrics.ascender + 63) >> 6);
    descender = static_cast<int>(rawFace->size->metrics.descender >> 6);
    return true;
}
