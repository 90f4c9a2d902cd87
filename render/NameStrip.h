#pragma once
// Station names drawn on the CPU into one image, kept from frame to frame: each name in
// a rectangle of its own, white text over a black shadow one pixel right and one down,
// as luminance-alpha texels. StationLabels keeps it in a texture and draws one quad per
// name, uploading only rows that changed: a quad per glyph, or the whole image every
// frame, would cost the software rasteriser far more than the text's pixels do.
//
// Limits: names are found by their text; when the strip is full the caller clears it
// and adds the names of the frame again.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class GlyphAtlas;

// Where a name went: its rectangle in the strip (texels, row 0 at the top) and where
// its lower left corner lies from the pen's start on the baseline (pixels, y up).
struct StripName {
    int x, y, width, height;
    int left, bottom;
};

class NameStrip {
public:
    static constexpr int kWidth = 2048;
    static constexpr int kMaxHeight = 2048;

    void clear();
    // The text's rectangle if it is drawn in the strip, else null.
    const StripName* find(std::string_view text) const;
    // Draws the text into a rectangle of its own; null when the strip is full (or the
    // text draws nothing).
    const StripName* add(const GlyphAtlas& atlas, std::string_view text);
    // Rows in use.
    int height() const { return used_; }
    // Rows changed since the last call: [first, end), empty when first == end.
    void takeChangedRows(int& first, int& end);
    // Luminance-alpha pairs of rows [first, end), shadows added.
    const std::vector<uint8_t>& texels(int first, int end);

private:
    // Looked up by a view of the text, without a string made for it.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    bool draw(const GlyphAtlas& atlas, std::string_view text, StripName& out);
    void grow(int rows);
    std::vector<uint8_t> coverage_;  // kWidth bytes a row
    std::vector<uint8_t> texels_;
    std::unordered_map<std::string, StripName, TextHash, std::equal_to<>> names_;
    int x_ = 0, y_ = 0, rowHeight_ = 0, used_ = 0;
    int changedFirst_ = 0, changedEnd_ = 0;
};

// The text's ink across, from the pen's start, shadow included: [left, right).
void nameExtent(const GlyphAtlas& atlas, std::string_view text, int& left, int& right);

// Luminance-alpha pairs of white text over its black shadow (the coverage one texel to
// the right and one down) for `rows` rows of `width` coverage bytes; `above` is the
// coverage row before the first (null for none).
void shadowTexels(const uint8_t* above, const uint8_t* coverage, int width, int rows, uint8_t* out);
