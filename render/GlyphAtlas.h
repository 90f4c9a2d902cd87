#pragma once
// Text for labels in the views: the glyphs of a TrueType font rendered once by FreeType
// at one pixel size into an 8-bit coverage image (the atlas), with what it takes to lay
// out a line. No GL here: NameStrip copies glyphs from it into the names of a view.
//
// Limits: printable ASCII and Latin-1 (U+0020..U+007E, U+00A0..U+00FF) only; any other
// character, and bytes that are not UTF-8, show as '?'. No kerning.
#include <cstdint>
#include <string_view>
#include <vector>

struct Glyph {
    uint16_t x, y;  // top-left corner of its bitmap in the atlas
    uint16_t width, height;
    int16_t left, top;  // bitmap corner from the pen: right, and up from the baseline
    int16_t advance;    // whole pixels
};

class GlyphAtlas {
public:
    static constexpr int kGlyphCount = 95 + 96;

    // Renders the glyphs from the font file; false with lastError set.
    bool build(const char* fontFile, unsigned pixelSize);
    bool built() const { return width != 0; }

    const Glyph& glyph(uint32_t codePoint) const { return glyphs_[indexOf(codePoint)]; }
    // Sum of the advances: the pen's travel over the text.
    int textWidth(std::string_view utf8) const;

    // The character at `at` of UTF-8 text, moving `at` past it; a byte that does not
    // start a well-formed sequence is one character of its own, U+FFFD.
    static uint32_t nextCodePoint(std::string_view text, size_t& at);

    unsigned width = 0, height = 0;
    std::vector<uint8_t> coverage;  // width x height bytes, row 0 at the top
    int ascender = 0;               // pixels above the baseline
    int descender = 0;              // pixels below it (negative)

private:
    static int indexOf(uint32_t codePoint);
    Glyph glyphs_[kGlyphCount] = {};
};

// The label font: the first of the places fonts-dejavu-core installs it that exists, or
// null when none does.
const char* findLabelFont();
