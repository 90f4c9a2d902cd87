#pragma once
// Station names beside their stations, drawn over a view after its models: the names
// the view keeps drawn into a strip (NameStrip) uploaded as a texture, one quad a name,
// at one pixel size whatever the zoom, thinned so that no two names overprint (nearer
// stations first, across all models of the view).
//
// Limits: names are drawn whole or not at all, over everything (no depth test), in
// white with a one-pixel black shadow, the font's own size (13 pixels).
#include <memory>
#include <vector>

#include "render/GlyphAtlas.h"
#include "render/LabelLayout.h"
#include "render/NameStrip.h"

class velModel;

class StationLabels {
public:
    // Draws the names of the models that show theirs into the current viewport. `view`
    // is the view's modelview; the projection is GL's current one. Needs the context.
    void draw(const std::vector<std::unique_ptr<velModel>>& models, const Mat4& view);

    // Names drawn by the last call (for tests and the bench).
    size_t drawnCount() const { return drawn_; }

private:
    // Builds the atlas and the strip's texture on first use; false (logged once) without
    // a font.
    bool ready();
    void collect(const std::vector<std::unique_ptr<velModel>>& models, const Mat4& view, int width,
                 int height);
    void layOut(const std::vector<std::unique_ptr<velModel>>& models, int width, int height);
    // False when a name did not fit into the strip.
    bool placeNames(const std::vector<std::unique_ptr<velModel>>& models, int width, int height);
    void addQuad(const StripName& name, int penX, int baseline);
    void upload();
    void submit() const;

    GlyphAtlas atlas_;
    NameStrip strip_;
    unsigned texture_ = 0;
    int textureHeight_ = 0;
    bool failed_ = false;
    size_t drawn_ = 0;
    std::vector<LabelSpot> spots_;
    LabelOccupancy taken_;
    std::vector<float> quads_;  // s, t, x, y per corner (t in texels), four corners a name
};
