#include "render/StationLabels.h"

#include <algorithm>
#include <cmath>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/GlHeaders.h"

namespace {

constexpr unsigned kPixelSize = 13;
// The text starts this far right of the station and its baseline this far above.
constexpr int kOffsetX = 4, kOffsetY = 3;
// Names keep at least twice this apart, across and up or down.
constexpr int kMarginX = 4, kMarginY = 2;

bool showsNames(const velModel& m) {
    return m.display.labels && (m.flags & Loaded) != 0 && !m.stations.empty() &&
           (m.flags & (ShowPoints | ShowFaces | ShowEdges)) != 0;
}

}  // namespace

bool StationLabels::ready() {
    if (texture_ != 0) return true;
    if (failed_) return false;
    failed_ = true;  // until everything below worked
    const char* font = findLabelFont();
    if (font == nullptr) {
        logError("No font for station names (fonts-dejavu-core is not installed)");
        return false;
    }
    if (!atlas_.build(font, kPixelSize)) return false;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Texels land on pixels one to one: no filtering to blur them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture_ = name;
    failed_ = false;
    return true;
}

void StationLabels::collect(const std::vector<std::unique_ptr<velModel>>& models, const Mat4& view,
                            int width, int height) {
    Mat4 projection;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
    spots_.clear();
    for (size_t i = 0; i < models.size(); ++i) {
        const velModel* m = models[i].get();
        if (m == nullptr || !showsNames(*m)) continue;
        const Mat4 mvp = multiply(projection, multiply(view, fromArray(m->affineMatrix)));
        projectStations(m->stations, mvp, width, height, static_cast<uint32_t>(i), spots_);
    }
    sortNearestFirst(spots_);
}

void StationLabels::layOut(const std::vector<std::unique_ptr<velModel>>& models, int width,
                           int height) {
    // A full strip is cleared and this view's names drawn into it afresh.
    if (!placeNames(models, width, height)) {
        strip_.clear();
        placeNames(models, width, height);
    }
}

bool StationLabels::placeNames(const std::vector<std::unique_ptr<velModel>>& models, int width,
                               int height) {
    taken_.reset(width, height);
    quads_.clear();
    drawn_ = 0;
    bool fitted = true;
    // The box holds the name's ink and shadow (one pixel right and one down) and the
    // margins; up and down the font's whole line.
    const int below = -atlas_.descender + 1 + kMarginY, above = atlas_.ascender + kMarginY;
    for (const LabelSpot& spot : spots_) {
        const int penX = static_cast<int>(std::lround(spot.x)) + kOffsetX;
        const int baseline = static_cast<int>(std::lround(spot.y)) + kOffsetY;
        // Where a name begins already taken: no need to measure it.
        if (taken_.overlaps({penX, baseline - below, penX + 1, baseline + above})) continue;
        const StationTable& table = models[spot.model]->stations;
        const std::string_view name = table.name(table[spot.station]);
        const StripName* drawn = strip_.find(name);
        int left = 0, right = 0;
        if (drawn) {
            left = drawn->left;
            right = drawn->left + drawn->width;
        } else {
            nameExtent(atlas_, name, left, right);
        }
        const LabelBox box{penX + left - kMarginX, baseline - below, penX + right + kMarginX,
                           baseline + above};
        if (taken_.overlaps(box)) continue;
        if (!drawn && (drawn = strip_.add(atlas_, name)) == nullptr) {
            fitted = false;
            continue;
        }
        taken_.take(box);
        addQuad(*drawn, penX, baseline);
        ++drawn_;
    }
    return fitted;
}

// Texture coordinates in texels: the texture's height is only known once every name
// is in the strip (the texture matrix scales them).
void StationLabels::addQuad(const StripName& n, int penX, int baseline) {
    const auto x0 = static_cast<float>(penX + n.left);
    const auto y0 = static_cast<float>(baseline + n.bottom);
    const float x1 = x0 + static_cast<float>(n.width), y1 = y0 + static_cast<float>(n.height);
    const auto s0 = static_cast<float>(n.x), s1 = s0 + static_cast<float>(n.width);
    const auto t0 = static_cast<float>(n.y), t1 = t0 + static_cast<float>(n.height);
    quads_.insert(quads_.end(), {s0, t1, x0, y0, s1, t1, x1, y0, s1, t0, x1, y1, s0, t0, x0, y1});
}

// The strip's changed rows into the bound texture, which grows by powers of two (and
// then takes every row).
void StationLabels::upload() {
    int first = 0, end = 0;
    strip_.takeChangedRows(first, end);
    if (strip_.height() > textureHeight_) {
        textureHeight_ = 64;
        while (textureHeight_ < strip_.height()) textureHeight_ *= 2;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, NameStrip::kWidth, textureHeight_, 0,
                     GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, nullptr);
        first = 0;
        end = strip_.height();
    }
    end = std::min(end, textureHeight_);
    if (end <= first) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, NameStrip::kWidth, end - first, GL_LUMINANCE_ALPHA,
                    GL_UNSIGNED_BYTE, strip_.texels(first, end).data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void StationLabels::submit() const {
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glScalef(1.0f / NameStrip::kWidth, 1.0f / static_cast<float>(textureHeight_), 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), quads_.data());
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), quads_.data() + 2);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(quads_.size() / 4));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void StationLabels::draw(const std::vector<std::unique_ptr<velModel>>& models, const Mat4& view) {
    drawn_ = 0;
    bool any = false;
    for (const auto& m : models) any = any || (m && showsNames(*m));
    if (!any || !ready()) return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    if (width <= 0 || height <= 0) return;
    collect(models, view, width, height);
    layOut(models, width, height);
    if (quads_.empty()) return;

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    upload();
    // The texels are the colours themselves (white text, black shadow); those with no
    // coverage are dropped before blending, which the software rasteriser does faster.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blending would carry the text's coverage into the frame's alpha, and so into
    // captures: the frame stays opaque.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    submit();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
