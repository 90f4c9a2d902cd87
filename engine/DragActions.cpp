// Mouse-drag actions: camera motion, the cross-section measuring line, the sphere
// selection of model 0 and the NVM image tools. The canvas hands us either view
// coordinates or raw pixels that are mapped here.
#include <cmath>
#include <cstdlib>

#include "engine/DragAction.h"
#include "engine/DragMath.h"
#include "engine/Engine.h"
#include "model/Geometry.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

// Scales the drag by the cross-section zoom, maps it through the inverse model-view to a 3-D
// direction and reports length, dip and dip direction; without an inverse the screen direction is
// used as is.
void measureLine(Engine& engine, float x1, float y1, float x2, float y2) {
    velRenderer& r = *engine.renderer;
    const ViewParams& xs = r.views[ViewXsect];
    const float z = xs.zoom;
    const float X1 = x1 * z, Y1 = y1 * z, X2 = x2 * z, Y2 = y2 * z;
    r.setMeasureLine(X1, Y1, X2, Y2);
    const float dx = X2 - X1, dy = Y2 - Y1;

    float inv[16];
    if (!invertMatrix4(xs.modelview, inv)) identityMatrix4(inv);
    float v[3] = {inv[0] * dx + inv[4] * dy, inv[1] * dx + inv[5] * dy, inv[2] * dx + inv[6] * dy};
    const float norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A click without motion has no direction; dividing by zero would print "nan".
    if (norm > 0.0f) {
        for (float& c : v) c /= norm;
    }
    // A non-negative y keeps dip between 0 and 90 degrees; e.g. v = (0,1,0) gives dip 90.
    if (v[1] < 0.0f) {
        for (float& c : v) c = -c;
    }
    const float dip = std::asin(v[1]) / kPi * 180.0f;
    // e.g. v = (0,0,1): atan2 is 0, giving -90, wrapped to 270; v = (1,0,0) gives -90 - 90 = -180,
    // wrapped to 180.
    double direction = std::atan2(v[0], v[2]) / (-kPi) * 180.0f - 90.0f;
    if (direction < 0.0) direction += 360.0;
    if (direction > 360.0) direction -= 360.0;
    const float length = std::sqrt(dx * dx + dy * dy);
    engine.setStatus("Line: %.2f m, dip: %.1f dip direction: %.1f", length, dip, direction);
    engine.redraw = 1;
}

// Selects model 0's vertices inside a sphere centred on the press point at the cross-section
// view's offset depth, mapped into model space; the radius comes from the horizontal drag alone.
void markPoints(Engine& engine, float x1, float y1, float x2) {
    if (engine.models.empty() || !engine.models[0]) {
        engine.redraw = 1;
        return;
    }
    velModel& m = *engine.models[0];
    const ViewParams& xs = engine.renderer->views[ViewXsect];
    const float z = xs.zoom;
    float inv[16];
    const float* mv = m.modelviewMatrix;
    const float scale = matrixScale(mv);
    // A degenerate model-view (never drawn, or scaled to nothing) has no inverse and
    // no meaningful radius.
    if (!invertMatrix4(mv, inv) || !(scale > 0.0f)) {
        engine.redraw = 1;
        return;
    }
    const float eye[4] = {x1 * z, y1 * z, -xs.offset, 1.0f};
    float p[4];
    transformPoint4(inv, eye, p);
    // Divided by the model-view scale to turn view units into model units; e.g. zoom 10, x1 0.1,
    // x2 0.3, scale 2 give |2·10·0.2| / 2 = 2.
    const float radius = std::fabs(2.0f * z * (x2 - x1)) / scale;

    // The old selection is cleared and reported to the renderer before the new one is built and
    // reported again.
    for (uint32_t i = 0; i < m.vertexCount; ++i)
        m.vertexFlags[i] &= static_cast<uint8_t>(~kVertexSelected);
    m.renderer->selectionChanged(&m);

    const float r2 = radius * radius;
    int count = 0;
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        const VertexRecord& v = m.vertices[i];
        const float ex = v.x - p[0], ey = v.y - p[1], ez = v.z - p[2];
        if (r2 >= ex * ex + ey * ey + ez * ez) {
            m.vertexFlags[i] |= kVertexSelected;
            ++count;
        }
    }
    m.renderer->selectionChanged(&m);
    m.markerPoint.x = p[0];
    m.markerPoint.y = p[1];
    m.markerPoint.z = p[2];
    m.markerPoint.valid = 1;
    engine.setStatus("Selection: (%.2f, %.2f, %.2f) m, radius %.2f m, points %d",
                     toReal(p[0], m.origin[0]), toReal(p[1], m.origin[1]),
                     toReal(p[2], m.origin[2]), radius, count);
    engine.redraw = 1;
}

}  // namespace

// Maps pixels to view coordinates with the (sub)view centre at 0, half its width at 1, y up; e.g.
// width 800, one view, px 600: X = 200, k = 0.0025, vx = 0.5. Four-view rejects points beyond a
// quadrant; other modes map nothing.
bool Engine::screenToView(int px, int py, float& vx, float& vy) const {
    const velRenderer& r = *renderer;
    unsigned d;
    switch (r.viewMode) {
    case ViewXsect:
    case ViewNvmcam:
    case 5: d = 1; break;
    case ViewFourview: d = 2; break;
    default: return false;
    }
    if (r.width / d == 0) return false;  // a canvas not laid out yet has no scale
    const int cx = static_cast<int>((r.width / 2) / d);
    const int cy = static_cast<int>((r.height / 2) / d);
    const float X = static_cast<float>(px - cx);
    const float Y = static_cast<float>(cy - py);
    if (d == 2) {
        if (std::lround(std::fabs(X)) > static_cast<long>(r.width / 4) ||
            std::lround(std::fabs(Y)) > static_cast<long>(r.height / 4))
            return false;
    }
    const double k = static_cast<double>(2.0f / static_cast<float>(r.width / d));
    vx = static_cast<float>(X * k);
    vy = static_cast<float>(Y * k);
    return true;
}

void Engine::screenDragAction(int code, float value, int px1, int py1, int px2, int py2) {
    float x1, y1, x2, y2;
    // Both ends must map, otherwise the drag is dropped.
    if (!screenToView(px1, py1, x1, y1) || !screenToView(px2, py2, x2, y2)) return;
    dragAction(code, value, x1, y1, x2, y2);
}

// A nonzero value asks for a redraw whatever the code; the cursor cases ask for one themselves,
// and unlisted codes, the marker codes among them, do nothing.
void Engine::dragAction(int code, float value, float x1, float y1, float x2, float y2) {
    velRenderer& r = *renderer;
    if (value != 0.0f) redraw = 1;
    ViewParams& cam = r.views[ViewNvmcam];
    switch (code) {
    case DragPitch: tilt(-value); break;
    case DragYaw: turn(value); break;
    case DragDepth: walk(-value); break;
    case DragOffset: strafe(value); break;
    case DragHeight: r.y += value; break;
    case DragMarkPoints: markPoints(*this, x1, y1, x2); break;
    case DragMeasure: measureLine(*this, x1, y1, x2, y2); break;
    // Pan steps are scaled by the camera view's zoom.
    case DragPanX: cam.panX -= value * cam.zoom; break;
    case DragPanY: cam.panY += value * cam.zoom; break;
    case DragCursor:
        if (r.textureCamera) {
            const float a[3] = {x2, y2, 0.0f};
            float ia[3];
            r.canvasToImage(a, ia);
            storeNvmCursor(*r.textureCamera, ia);
            redraw = 1;
        }
        break;
    case DragCursorRange:
        if (r.textureCamera) {
            const float a[3] = {x2, y2, 0.0f}, b[3] = {x1, y1, 0.0f};
            float ia[3], ib[3];
            r.canvasToImage(a, ia);
            r.canvasToImage(b, ib);
            // The range is the horizontal image distance from the press point to the current
            // point.
            reprojection.rasterRange = ia[0] - ib[0];
            redraw = 1;
        }
        break;
    default: break;
    }
}
