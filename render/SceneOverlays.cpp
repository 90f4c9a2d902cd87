/*
 * Immediate-mode GL drawing of the overlay marks. Each function opens and closes its own
 * glBegin/glEnd pair, and the helper line() emits the two ends of one GL_LINES segment inside it.
 * Most draw with whatever matrices are current. drawMeasureLine and drawScaleBar load identity
 * matrices themselves, and drawScaleBar leaves lighting disabled. Each call sets the current
 * colour, so that colour stays changed afterwards.
 */
#include "render/SceneOverlays.h"

#include <cmath>

#include "model/Geometry.h"
#include "model/velModel.h"
#include "render/GlHeaders.h"

namespace {

// Only valid between glBegin(GL_LINES) and glEnd; it adds one segment's two ends.
void line(float x1, float y1, float z1, float x2, float y2, float z2) {
    glVertex3f(x1, y1, z1);
    glVertex3f(x2, y2, z2);
}

}  // namespace

void drawMarkerCross(const velModel& model) {
    const float scale = matrixScale(model.affineMatrix);
    // A degenerate transform has no size to compensate for.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return;
    // Dividing by the model's scale cancels it. With scale 2, h is 0.025 in model units, which is
    // 0.05 in the world, so the arms span 0.1 whatever the model's size.
    const float h = 0.05f / scale;
    const MarkerPoint& p = model.markerPoint;
    glColor3ub(0, 255, 0);
    glBegin(GL_LINES);
    line(p.x - h, p.y, p.z, p.x + h, p.y, p.z);
    line(p.x, p.y - h, p.z, p.x, p.y + h, p.z);
    line(p.x, p.y, p.z - h, p.x, p.y, p.z + h);
    glEnd();
}

void drawSceneCamera(const SceneCamera& c) {
    glPointSize(5.0f);
    glColor3ub(0, 255, 0);
    glBegin(GL_POINTS);
    glVertex3f(c.x, c.y, c.z);
    glEnd();
    // Back to size 1 for whatever is drawn next.
    glPointSize(1.0f);
    const float cp = std::cos(c.pitch);
    glColor3ub(255, 0, 0);
    glBegin(GL_LINES);
    // Yaw turns about y and pitch lifts the line. Scaling x and z by cos(pitch) keeps it 10 units
    // long: pitch 0 and yaw 0 give the end (x + 10, y, z).
    line(c.x, c.y, c.z, c.x + 10.0f * std::cos(c.yaw) * cp, c.y + 10.0f * std::sin(c.pitch),
         c.z + 10.0f * std::sin(c.yaw) * cp);
    glEnd();
}

void drawCrossSectionPlane(int viewKind, const SceneCamera& cam, float o, float h,
                           const uint8_t colour[4]) {
    const float cx = cam.x + o * std::cos(cam.yaw);
    const float cz = cam.z + o * std::sin(cam.yaw);
    // a and b are unit directions a quarter turn either side of the look direction in the
    // horizontal plane. The square or trace therefore spans across the view, centred o units ahead
    // of the camera.
    const float ax = std::cos(cam.yaw - kHalfPi), az = std::sin(cam.yaw - kHalfPi);
    const float bx = std::cos(cam.yaw + kHalfPi), bz = std::sin(cam.yaw + kHalfPi);
    if (viewKind == 3 && o != 0.0f) {
        // The corners lie s = 2h to each side and s above and below, so the square is 4h across,
        // twice the trace's length of 2h.
        const float s = 2.0f * h;
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4ub(colour[0], colour[1], colour[2], colour[3]);
        glBegin(GL_QUADS);
        glVertex3f(cx + s * ax, cam.y - s, cz + s * az);
        glVertex3f(cx + s * bx, cam.y - s, cz + s * bz);
        glVertex3f(cx + s * bx, cam.y + s, cz + s * bz);
        glVertex3f(cx + s * ax, cam.y + s, cz + s * az);
        glEnd();
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        return;
    }
    glColor3ub(0, 255, 255);
    glBegin(GL_LINES);
    line(cx + h * ax, cam.y, cz + h * az, cx + h * bx, cam.y, cz + h * bz);
    glEnd();
}

void drawMeasureLine(float x1, float y1, float x2, float y2, float xsectOffset) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(0, 255, 255);
    glBegin(GL_LINES);
    // With an identity modelview, both ends sit at eye-space depth -xsectOffset.
    line(x1, y1, -xsectOffset, x2, y2, -xsectOffset);
    glEnd();
}

void drawScaleBar(float zoom) {
    const float t = scaleBarLength(zoom);
    // No bar for this zoom: nothing is drawn and no matrix is touched.
    if (t == 0.0f) return;
    // With identity matrices the coordinates are normalized device units, -1 to 1 across the
    // viewport. The bar starts at x -0.9 and y 0.92, near the top left, and is t long.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glColor3ub(255, 0, 0);
    glBegin(GL_LINES);
    glVertex2f(-0.9f, 0.92f);
    glVertex2f(-0.9f + t, 0.92f);
    glEnd();
}
