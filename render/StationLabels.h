#pragma once
// Station names beside their stations, drawn over a view after its models: text from
// the glyph atlas in a texture, at one pixel size whatever the zoom, thinned so that no
// two names overprint (nearer stations first, across all models of the view).
//
// Limits: names are drawn whole or not at all, over everything (no depth test), in
// white with a one-pixel black shadow, the font's own size (13 pixels).
#include <memory>
#include <vector>

#include "render/GlyphAtlas.h"
#include "render/LabelLayout.h"

class velModel;

class StationLabels {
public:
    // Draws the names of the models that show theirs into the current viewport. `view`
    // is the view's modelview; the projection is GL's current one. Needs the context.
    void draw(const std::vector<std::unique_ptr<velModel>>& models, const Mat4& view);

    // Names drawn by the last call (for tests and the bench).
    size_t drawnCount() const { return drawn_; }

private:
    // Builds the atlas and its texture on first use; false (logged once) without a font.
    bool ready();
    void collect(const std::vector<std::unique_ptr<velModel>>& models, const Mat4& view, int width,
                 int height);
    void layOut(const std::vector<std::unique_ptr<velModel>>& models, int width, int height);
    void addText(std::string_view text, int penX, int baseline);
    void submit() const;

    GlyphAtlas atlas_;
    unsigned texture_ = 0;
    bool failed_ = false;
    size_t drawn_ = 0;
    std::vector<LabelSpot> spots_;
    LabelOccupancy taken_;
    std::vector<float> quads_;  // s, t, x, y per corner, four corners per glyph
};
