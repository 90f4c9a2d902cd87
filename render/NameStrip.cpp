#include "render/NameStrip.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "render/GlyphAtlas.h"

namespace {

// A name's extent around its pen start and baseline (y up), shadow included.
struct Extent {
    int left = 0, right = 0, bottom = 0, top = 0;
};

Extent extentOf(const GlyphAtlas& atlas, std::string_view text) {
    Extent e;
    bool any = false;
    int pen = 0;
    for (size_t at = 0; at < text.size();) {
        const Glyph& g = atlas.glyph(GlyphAtlas::nextCodePoint(text, at));
        if (g.width != 0) {
            const Extent glyph{pen + g.left, pen + g.left + g.width + 1, g.top - g.height - 1,
                               g.top};
            e = any ? Extent{std::min(e.left, glyph.left), std::max(e.right, glyph.right),
                             std::min(e.bottom, glyph.bottom), std::max(e.top, glyph.top)}
                    : glyph;
            any = true;
        }
        pen += g.advance;
    }
    return e;
}

}  // namespace

void shadowTexels(const uint8_t* above, const uint8_t* coverage, int width, int rows,
                  uint8_t* out) {
    // 255 * 65536 / alpha, so that the luminance needs no division per texel.
    static const auto kWhiteShare = [] {
        std::array<uint32_t, 256> share{};
        for (uint32_t a = 1; a < 256; ++a) share[a] = (255u * 65536u + a / 2) / a;
        return share;
    }();
    std::fill(out, out + static_cast<ptrdiff_t>(width) * rows * 2, uint8_t{0});
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = coverage + static_cast<ptrdiff_t>(y) * width;
        uint8_t* to = out + static_cast<ptrdiff_t>(y) * width * 2;
        for (int x = 0; x < width; ++x) {
            const unsigned text = row[x];
            const unsigned shadow = above && x > 0 ? above[x - 1] : 0;
            if ((text | shadow) == 0) continue;  // most of the strip: left as filled
            // The text over its shadow: the alpha of both, of which the text's share is
            // white and the rest black.
            const unsigned alpha = text + (shadow * (255 - text) + 127) / 255;
            to[2 * x] = static_cast<uint8_t>(std::min(255u, (text * kWhiteShare[alpha]) >> 16));
            to[2 * x + 1] = static_cast<uint8_t>(alpha);
        }
        above = row;
    }
}

void NameStrip::clear() {
    // Rows past the used ones were never written since they were last cleared.
    std::fill(coverage_.begin(), coverage_.begin() + static_cast<ptrdiff_t>(used_) * kWidth, 0);
    names_.clear();
    changedFirst_ = 0;
    changedEnd_ = used_;  // the texture still holds the old names there
    x_ = y_ = rowHeight_ = used_ = 0;
}

void NameStrip::grow(int rows) {
    used_ = std::max(used_, rows);
    const size_t bytes = static_cast<size_t>(used_) * kWidth;
    if (coverage_.size() < bytes) coverage_.resize(bytes, 0);
}

const StripName* NameStrip::find(std::string_view text) const {
    const auto found = names_.find(text);
    return found == names_.end() ? nullptr : &found->second;
}

const StripName* NameStrip::add(const GlyphAtlas& atlas, std::string_view text) {
    if (const StripName* known = find(text)) return known;
    StripName drawn;
    if (!draw(atlas, text, drawn)) return nullptr;
    return &names_.emplace(std::string(text), drawn).first->second;
}

void nameExtent(const GlyphAtlas& atlas, std::string_view text, int& left, int& right) {
    const Extent e = extentOf(atlas, text);
    left = e.left;
    right = e.right;
}

bool NameStrip::draw(const GlyphAtlas& atlas, std::string_view text, StripName& out) {
    const Extent e = extentOf(atlas, text);
    const int w = e.right - e.left, h = e.top - e.bottom;
    if (w <= 0 || h <= 0 || w + 1 > kWidth) return false;
    // Shelves left to right, a blank texel between names so that no shadow reaches the
    // next one.
    if (x_ + w + 1 > kWidth) {
        x_ = 0;
        y_ += rowHeight_ + 1;
        rowHeight_ = 0;
    }
    if (y_ + h + 1 > kMaxHeight) return false;
    out = {x_, y_, w, h, e.left, e.bottom};
    rowHeight_ = std::max(rowHeight_, h);
    grow(y_ + h + 1);
    int pen = 0;
    for (size_t at = 0; at < text.size();) {
        const Glyph& g = atlas.glyph(GlyphAtlas::nextCodePoint(text, at));
        // Row 0 of the glyph is its top, `top` above the baseline.
        const int column = x_ + pen + g.left - e.left, row = y_ + e.top - g.top;
        for (int r = 0; r < g.height; ++r) {
            const uint8_t* from = &atlas.coverage[(g.y + r) * atlas.width + g.x];
            uint8_t* to = &coverage_[static_cast<size_t>(row + r) * kWidth + column];
            for (int c = 0; c < g.width; ++c) to[c] = std::max(to[c], from[c]);
        }
        pen += g.advance;
    }
    // The shadow reaches one row further down.
    const int first = y_, end = y_ + h + 1;
    changedFirst_ = changedEnd_ > changedFirst_ ? std::min(changedFirst_, first) : first;
    changedEnd_ = std::max(changedEnd_, end);
    x_ += w + 1;
    return true;
}

void NameStrip::takeChangedRows(int& first, int& end) {
    first = changedFirst_;
    end = changedEnd_;
    changedFirst_ = changedEnd_ = 0;
}

const std::vector<uint8_t>& NameStrip::texels(int first, int end) {
    const int rows = std::max(0, std::min(end, used_) - first);
    texels_.resize(static_cast<size_t>(std::max(0, end - first)) * kWidth * 2);
    std::fill(texels_.begin(), texels_.end(), uint8_t{0});
    if (rows > 0) {
        const uint8_t* above =
            first > 0 ? &coverage_[static_cast<size_t>(first - 1) * kWidth] : nullptr;
        shadowTexels(above, &coverage_[static_cast<size_t>(first) * kWidth], kWidth, rows,
                     texels_.data());
    }
    return texels_;
}
