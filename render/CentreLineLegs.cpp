/*
 * Decides how each face of a model is drawn (as a face, as a leg of a kind, or not at all) and
 * draws legs of a kind as GL lines. drawLegsByKind sorts the faces it is given by kind, so each
 * run of one kind sets width and stipple once and shares one glBegin/glEnd.
 */
#include "render/CentreLineLegs.h"

#include <algorithm>

#include "model/velModel.h"
#include "render/GlHeaders.h"

namespace {

constexpr uint8_t kSurfaceColour[3] = {255, 160, 32};
constexpr uint8_t kSelectedColour[3] = {255, 255, 0};
constexpr GLushort kDashes = 0x0F0F;  // 4 pixels on, 4 off (factor 2: 8 and 8)

// Starts from the vertex's own colour, three bytes from its r field on. The shift halves each
// channel, so a surface splay is drawn 127, 80, 16.
void emitLegColour(const velModel& model, uint32_t vertex, uint8_t kind) {
    const VertexRecord& v = model.vertices[vertex];
    const uint8_t* rgb = &v.r;
    if ((model.vertexFlags[vertex] & kVertexSelected) != 0) rgb = kSelectedColour;
    else if ((kind & LegSurface) != 0) rgb = kSurfaceColour;
    // A splay is fainter, unless selected: a selection must show whatever it holds.
    const int shift = (kind & LegSplay) != 0 && rgb != kSelectedColour ? 1 : 0;
    glColor3ub(static_cast<GLubyte>(rgb[0] >> shift), static_cast<GLubyte>(rgb[1] >> shift),
               static_cast<GLubyte>(rgb[2] >> shift));
}

void setLegStyle(uint8_t kind) {
    glLineWidth((kind & LegSplay) != 0 ? 1.0f : 2.0f);
    if ((kind & LegDuplicate) != 0) {
        glLineStipple(2, kDashes);
        glEnable(GL_LINE_STIPPLE);
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
}

}  // namespace

LegDraw legDraw(const velModel& model, uint32_t face) {
    // Without leg flags, or while edges are not shown, every face is drawn as before.
    if (model.legFlags == nullptr || (model.flags & ShowEdges) == 0) return LegDraw::AsFace;
    const uint8_t kind = model.legFlags[face] & kLegKinds;
    if (kind == 0) return LegDraw::AsFace;
    if ((kind & LegSplay) != 0 && !model.display.splays) return LegDraw::Hidden;
    return LegDraw::ByKind;
}

void drawLegsByKind(const velModel& model, std::vector<uint32_t>& faces) {
    if (faces.empty()) return;
    auto kindOf = [&model](uint32_t f) { return model.legFlags[f] & kLegKinds; };
    // The sort is stable, so legs of one kind keep their order. Each run of equal kind then gets
    // one style and one glBegin.
    std::stable_sort(faces.begin(), faces.end(),
                     [&](uint32_t a, uint32_t b) { return kindOf(a) < kindOf(b); });
    for (size_t i = 0; i < faces.size();) {
        const auto kind = static_cast<uint8_t>(kindOf(faces[i]));
        setLegStyle(kind);
        glBegin(GL_LINES);
        for (; i < faces.size() && kindOf(faces[i]) == kind; ++i) {
            // A leg's face is (to, to, from).
            const FaceRecord& leg = model.faces[faces[i]];
            // The line goes from c (the from end) to a (the to end); b only repeats a.
            for (uint32_t end : {leg.c, leg.a}) {
                const VertexRecord& v = model.vertices[end];
                emitLegColour(model, end, kind);
                glVertex3f(v.x, v.y, v.z);
            }
        }
        glEnd();
    }
    // Undoes what setLegStyle changed, so later drawing in the list is neither dashed nor wide.
    glDisable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
}
