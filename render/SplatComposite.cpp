#include "render/SplatComposite.h"

#include "render/GlHeaders.h"
#include "render/PointSplatter.h"

// Only the box where points fell: the rest of the view is as cleared already.
void compositeSplatFrame(const SplatFrame& frame, int x, int y) {
    const PixelBox& box = frame.box;
    if (box.empty()) return;
    const auto w = static_cast<GLsizei>(box.x1 - box.x0), h = static_cast<GLsizei>(box.y1 - box.y0);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(frame.width));
    glPixelStorei(GL_UNPACK_SKIP_ROWS, static_cast<GLint>(box.y0));
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, static_cast<GLint>(box.x0));
    // Pixel rectangles go through fog, texturing and blending like any fragment.
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glWindowPos2i(x + static_cast<int>(box.x0), y + static_cast<int>(box.y0));
    // Depth first, writing nothing else; then colour, the depth left alone.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawPixels(w, h, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.colour.data());
    glPopClientAttrib();
    glPopAttrib();
}
