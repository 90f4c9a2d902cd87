#include "render/StationLabels.h"

#include <cmath>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/GlHeaders.h"

namespace {

constexpr unsigned kPixelSize = 13;
// The text starts this far right of the station and its baseline this far above.
constexpr int kOffsetX = 4, kOffsetY = 3;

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
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Texels land on pixels one to one: no filtering to blur them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, static_cast<GLsizei>(atlas_.width),
                 static_cast<GLsizei>(atlas_.height), 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 atlas_.coverage.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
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
    taken_.reset(width, height);
    quads_.clear();
    drawn_ = 0;
    // The box holds the shadow too: one pixel right and one down.
    const int below = -atlas_.descender + 1, above = atlas_.ascender;
    for (const LabelSpot& spot : spots_) {
        const int penX = static_cast<int>(std::lround(spot.x)) + kOffsetX;
        const int baseline = static_cast<int>(std::lround(spot.y)) + kOffsetY;
        // Where a name begins already taken: no need to measure it.
        if (taken_.overlaps({penX, baseline - below, penX + 1, baseline + above})) continue;
        const StationTable& table = models[spot.model]->stations;
        const std::string_view name = table.name(table[spot.station]);
        const LabelBox box{penX, baseline - below, penX + atlas_.textWidth(name) + 1,
                           baseline + above};
        if (taken_.overlaps(box)) continue;
        taken_.take(box);
        addText(name, penX, baseline);
        ++drawn_;
    }
}

void StationLabels::addText(std::string_view text, int penX, int baseline) {
    const float tw = 1.0f / static_cast<float>(atlas_.width);
    const float th = 1.0f / static_cast<float>(atlas_.height);
    for (size_t at = 0; at < text.size();) {
        const Glyph& g = atlas_.glyph(GlyphAtlas::nextCodePoint(text, at));
        if (g.width != 0) {
            const auto x0 = static_cast<float>(penX + g.left);
            const auto y1 = static_cast<float>(baseline + g.top);
            const float x1 = x0 + g.width, y0 = y1 - g.height;
            const float s0 = g.x * tw, s1 = (g.x + g.width) * tw;
            const float t0 = g.y * th, t1 = (g.y + g.height) * th;
            quads_.insert(quads_.end(),
                          {s0, t1, x0, y0, s1, t1, x1, y0, s1, t0, x1, y1, s0, t0, x0, y1});
        }
        penX += g.advance;
    }
}

void StationLabels::submit() const {
    const GLsizei corners = static_cast<GLsizei>(quads_.size() / 4);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), quads_.data());
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), quads_.data() + 2);
    // The shadow, then the text.
    glColor4ub(0, 0, 0, 255);
    glTranslatef(1.0f, -1.0f, 0.0f);
    glDrawArrays(GL_QUADS, 0, corners);
    glLoadIdentity();
    glColor4ub(255, 255, 255, 255);
    glDrawArrays(GL_QUADS, 0, corners);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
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
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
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
