/*
 * Draws an NVM camera's photograph and its measured features in two places. compileNvmOverlay
 * records, through OverlayBuilder, whichever parts the flags ask for into the NvmData's single
 * display list: sparse points, X marks on the image plane, lines from points to marks, and the
 * textured plane with its frame and pyramid. drawNvmOverlayOf replays that list each frame and
 * then draws the red cursor cross and the magenta current-match line with depth testing off.
 * drawCameraImageView draws the flat view instead: the picture spanning x from -e to e and y from
 * -1 to 1, with the cursor and its circle, feature crosses and the marker over it.
 */
#include "render/NvmOverlay.h"

#include <cmath>
#include <cstdlib>

#include "model/Geometry.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"
#include "render/GlHeaders.h"
#include "render/NvmGeometry.h"

namespace {

// An X spans twice this on each axis: with xn = 0.5 and a = 1, its diagonals run from x = 0.48 to
// 0.52 on the plane.
constexpr float kPlanarArm = 0.02f;  // half-size of an X mark, normalised units
// Scaled by a and b on the 3-D plane, but used as is in the flat view's units.
constexpr float kCrossArm = 0.05f;   // cursor and '+' marks
// The loop sends 21 vertices; the last, at angle 2π, lands on the first.
constexpr int kCircleSteps = 20;

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kBlue{0, 0, 255}, kMagenta{255, 0, 255}, kGreen{0, 255, 0}, kRed{255, 0, 0},
    kWhite{255, 255, 255};

void setColour(Colour c) { glColor3ub(c.r, c.g, c.b); }

bool sizeKnown(const NvmCamera& camera) { return camera.width > 0.0f && camera.height > 0.0f; }

CameraPose poseOf(const NvmCamera& camera) { return {camera.centre, camera.rotation}; }

// The camera's i-th measurement, or null when the reconstruction's indices do not hold.
const NvmMeasurement* measurementOf(const NvmData& nvm, const NvmCamera& camera, unsigned i) {
    const size_t slot = static_cast<size_t>(camera.projFirst) + i;
    // Every link from camera to camProjs to measurements to points is bounds-checked, including a
    // negative point index, so a measurement with a bad index is skipped rather than read out of
    // range.
    if (i >= camera.projCount || slot >= nvm.camProjs.size()) return nullptr;
    const unsigned m = nvm.camProjs[slot];
    if (m >= nvm.measurements.size()) return nullptr;
    const NvmMeasurement& measurement = nvm.measurements[m];
    if (measurement.point < 0 || static_cast<size_t>(measurement.point) >= nvm.points.size())
        return nullptr;
    return &measurement;
}

const NvmPoint& pointOf(const NvmData& nvm, const NvmMeasurement& m) {
    return nvm.points[static_cast<size_t>(m.point)];
}

// One measurement as the overlay uses it: its normalised image position and its point.
struct Feature {
    float xn, yn;
    float point[3];
};

// Fills f only on success; on false, f keeps its old contents, and every caller skips that
// measurement.
bool featureAt(const NvmData& nvm, const NvmCamera& camera, unsigned i, Feature& f) {
    const NvmMeasurement* m = measurementOf(nvm, camera, i);
    if (m == nullptr) return false;
    float n[2];
    normalisedImagePosition(m->x, m->y, camera.width, camera.height, n);
    const NvmPoint& p = pointOf(nvm, *m);
    f = {n[0], n[1], {p.x, p.y, p.z}};
    return true;
}

// A camera-frame point on (or near) the image plane, sent as a model-space vertex.
void planeVertex(const CameraPose& pose, float x, float y, float z) {
    const float p[3] = {x, y, z};
    float out[3];
    cameraToModel(pose, p, out);
    glVertex3fv(out);
}

// Everything a list draws for one camera of known size.
class OverlayBuilder {
public:
    // Holds references only and lives within one compileNvmOverlay call; the pose and plane extent
    // are worked out once for all vertices.
    OverlayBuilder(const NvmData& nvm, const NvmCamera& camera, const OverlaySettings& s)
        : nvm_(nvm),
          camera_(camera),
          s_(s),
          pose_(poseOf(camera)),
          plane_(imagePlaneExtent(s.rasterSize, camera.width, camera.height)) {}

    void build() {
        if ((s_.flags & NvmOverlaySpatialPoints) != 0) spatialPoints();
        if ((s_.flags & NvmOverlayPlanarPoints) != 0) planarMarks();
        if ((s_.flags & NvmOverlayMatching) != 0) matchingLines();
        if ((s_.flags & NvmOverlayImage) != 0) imagePlane();
    }

private:
    // The cursor-circle filter shared by points, marks and lines: a feature not strictly inside
    // rasterRange of the cursor is left out of all three.
    bool featureInCircle(unsigned i, Feature& f) const {
        return featureAt(nvm_, camera_, i, f) &&
               insideCursorCircle(camera_.cursor, f.xn, f.yn, s_.rasterRange);
    }
    // Compares against currentMatch as stored, whereas drawCurrentMatch wraps it modulo projCount.
    bool isCurrent(unsigned i) const { return i == camera_.currentMatch; }

    void spatialPoints() const {
        setColour(kBlue);
        glBegin(GL_POINTS);
        Feature f;
        for (unsigned i = 0; i < camera_.projCount; ++i) {
            if (featureInCircle(i, f)) glVertex3fv(f.point);
        }
        glEnd();
    }

    void planarMarks() const {
        // z = -0.01a puts the marks just off the textured plane at z = 0, on the side of the
        // pyramid's apex at -a/2.
        const float a = plane_.a, b = plane_.b, z = -0.01f * a, d = kPlanarArm;
        glBegin(GL_LINES);
        Feature f;
        for (unsigned i = 0; i < camera_.projCount; ++i) {
            if (!featureInCircle(i, f)) continue;
            setColour(isCurrent(i) ? kMagenta : kBlue);
            // Two diagonals make the X, from (-d,-d) to (+d,+d) and from (-d,+d) to (+d,-d), each
            // scaled by a across and b down.
            planeVertex(pose_, (f.xn - d) * a, (f.yn - d) * b, z);
            planeVertex(pose_, (f.xn + d) * a, (f.yn + d) * b, z);
            planeVertex(pose_, (f.xn - d) * a, (f.yn + d) * b, z);
            planeVertex(pose_, (f.xn + d) * a, (f.yn - d) * b, z);
        }
        glEnd();
    }

    void matchingLines() const {
        glBegin(GL_LINES);
        Feature f;
        for (unsigned i = 0; i < camera_.projCount; ++i) {
            if (!featureInCircle(i, f)) continue;
            setColour(isCurrent(i) ? kGreen : kBlue);
            glVertex3fv(f.point);
            planeVertex(pose_, f.xn * plane_.a, f.yn * plane_.b, 0.0f);
        }
        glEnd();
    }

    // The first image row is at -b, the top of the plane as the camera sees it.
    void imagePlane() const {
        const float a = plane_.a, b = plane_.b;
        const TextureInfo& t = camera_.textureInfo;
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, s_.texture);
        setColour(kWhite);
        glBegin(GL_QUADS);
        // Texture (0,0) goes to (-a,-b), so the image's first row and first column meet at that
        // corner.
        glTexCoord2f(0.0f, 0.0f);
        planeVertex(pose_, -a, -b, 0.0f);
        glTexCoord2f(t.sMax, 0.0f);
        planeVertex(pose_, a, -b, 0.0f);
        glTexCoord2f(t.sMax, t.tMax);
        planeVertex(pose_, a, b, 0.0f);
        glTexCoord2f(0.0f, t.tMax);
        planeVertex(pose_, -a, b, 0.0f);
        glEnd();
        // Texturing is off again before the outline, so the frame and pyramid lines come out in
        // the white set above.
        glDisable(GL_TEXTURE_2D);
        frameAndPyramid();
    }

    // Draws the plane's outline, four edges from the apex at z = -a/2 to the corners, and a line
    // from the camera centre to centre + viewDir.
    void frameAndPyramid() const {
        const float a = plane_.a, b = plane_.b;
        const float corners[4][2] = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
        glBegin(GL_LINE_LOOP);
        for (const auto& c : corners) planeVertex(pose_, c[0], c[1], 0.0f);
        glEnd();
        glBegin(GL_LINES);
        for (const auto& c : corners) {
            planeVertex(pose_, 0.0f, 0.0f, -a / 2.0f);
            planeVertex(pose_, c[0], c[1], 0.0f);
        }
        const float* centre = camera_.centre;
        glVertex3fv(centre);
        glVertex3f(centre[0] + camera_.viewDir[0], centre[1] + camera_.viewDir[1],
                   centre[2] + camera_.viewDir[2]);
        glEnd();
    }

    const NvmData& nvm_;
    const NvmCamera& camera_;
    const OverlaySettings& s_;
    const CameraPose pose_;
    const PlaneExtent plane_;
};

// The list gets content only when one of these bits is set; other flag bits leave it empty.
constexpr unsigned kAllOverlayBits =
    NvmOverlayPlanarPoints | NvmOverlaySpatialPoints | NvmOverlayMatching | NvmOverlayImage;

void crossAt(float x, float y, float arm) {
    glBegin(GL_LINES);
    glVertex2f(x - arm, y);
    glVertex2f(x + arm, y);
    glVertex2f(x, y - arm);
    glVertex2f(x, y + arm);
    glEnd();
}

// The cursor cross on the 3-D image plane, over everything.
void drawPlaneCursor(const NvmCamera& camera, const PlaneExtent& plane) {
    const CameraPose pose = poseOf(camera);
    const float cx = camera.cursor[0], cy = camera.cursor[1], a = plane.a, b = plane.b;
    setColour(kRed);
    glBegin(GL_LINES);
    planeVertex(pose, (cx - kCrossArm) * a, cy * b, 0.0f);
    planeVertex(pose, (cx + kCrossArm) * a, cy * b, 0.0f);
    planeVertex(pose, cx * a, (cy - kCrossArm) * b, 0.0f);
    planeVertex(pose, cx * a, (cy + kCrossArm) * b, 0.0f);
    glEnd();
}

void drawCurrentMatch(const NvmData& nvm, const NvmCamera& camera, const PlaneExtent& plane) {
    Feature f;
    // drawNvmOverlayOf calls this only when projCount > 0, so the modulo never divides by zero;
    // currentMatch 12 with 10 measurements highlights measurement 2.
    if (!featureAt(nvm, camera, camera.currentMatch % camera.projCount, f)) return;
    setColour(kMagenta);
    glBegin(GL_LINES);
    glVertex3fv(f.point);
    planeVertex(poseOf(camera), f.xn * plane.a, f.yn * plane.b, 0.0f);
    glEnd();
}

// Texture (0,0), the image's first row, goes to the top-left corner (-e, 1), because y grows
// upward in this view.
void texturedPicture(const NvmCamera& camera, float e, unsigned texture) {
    const TextureInfo& t = camera.textureInfo;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    setColour(kWhite);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-e, 1.0f);
    glTexCoord2f(t.sMax, 0.0f);
    glVertex2f(e, 1.0f);
    glTexCoord2f(t.sMax, t.tMax);
    glVertex2f(e, -1.0f);
    glTexCoord2f(0.0f, t.tMax);
    glVertex2f(-e, -1.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void cursorAndCircle(const NvmCamera& camera, float e, float radius) {
    // The cursor is normalised: x is scaled by e to reach the picture's width, and y is negated
    // because the view's y grows upward.
    const float x = e * camera.cursor[0], y = -camera.cursor[1];
    setColour(kRed);
    crossAt(x, y, kCrossArm);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i <= kCircleSteps; ++i) {
        const float t = 2.0f * kPi * static_cast<float>(i) / kCircleSteps;
        glVertex2f(std::cos(t) * radius + x, std::sin(t) * radius + y);
    }
    glEnd();
}

// Every measurement of the camera, no circle filter: where the features were found.
void planarCrosses(const NvmData& nvm, const NvmCamera& camera, float e) {
    Feature f;
    for (unsigned i = 0; i < camera.projCount; ++i) {
        if (!featureAt(nvm, camera, i, f)) continue;
        setColour(i == camera.currentMatch ? kMagenta : kBlue);
        crossAt(e * f.xn, -f.yn, kCrossArm);
    }
}

// The photograph's pixel size, decoding it once without padding when it is not known.
bool learnSize(NvmCamera& camera) {
    if (sizeKnown(camera)) return true;
    TextureInfo info;
    // Only the size is wanted, so the pixels are freed at once; std::free accepts null when the
    // load fails.
    uint8_t* pixels = camera.owner->loadImage(camera, info, false);
    std::free(pixels);
    return pixels != nullptr && sizeKnown(camera);
}

void markerCross(NvmCamera& camera, float e) {
    const velModel* model = camera.owner->owner;
    // Draws nothing without an owning model, a valid marker point or a known size, or when the
    // marker is not in front of the camera.
    if (model == nullptr || model->markerPoint.valid == 0 || !learnSize(camera)) return;
    const float marker[3] = {model->markerPoint.x, model->markerPoint.y, model->markerPoint.z};
    float at[2];
    if (!markerInCameraView(poseOf(camera), camera.focal, camera.width, camera.height, e, marker,
                            at))
        return;
    setColour(kGreen);
    crossAt(at[0], at[1], kCrossArm);
}

void resetAfterCameraView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    setColour(kRed);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

void compileNvmOverlay(NvmCamera& camera, const OverlaySettings& settings) {
    NvmData& nvm = *camera.owner;
    if (nvm.overlay == nullptr) {
        nvm.overlay = new DisplayListHandle;
        nvm.overlay->name = glGenLists(1);
    }
    // The list is recompiled even when nothing is to be drawn, so the old content is replaced by
    // an empty list.
    glNewList(nvm.overlay->name, GL_COMPILE);
    // Bit 1 records that the name has been compiled; releaseNvmOverlay and drawNvmOverlayOf test
    // it before deleting or calling the list.
    nvm.overlay->flags |= 1u;
    if ((settings.flags & kAllOverlayBits) != 0 && sizeKnown(camera)) {
        OverlayBuilder(nvm, camera, settings).build();
    }
    glEndList();
}

void releaseNvmOverlay(NvmData& nvm) {
    if (nvm.overlay == nullptr) return;
    // The GL list is deleted only when bit 1 is set, but the handle is freed either way; the
    // pointer is nulled so that a later compile creates a new one.
    if ((nvm.overlay->flags & 1u) != 0) glDeleteLists(nvm.overlay->name, 1);
    delete nvm.overlay;
    nvm.overlay = nullptr;
}

void drawNvmOverlayOf(const velModel& model, const OverlaySettings& settings) {
    const NvmData& nvm = *model.nvm;
    const NvmCamera* camera = nvm.activeCameraPtr;
    if (camera == nullptr || nvm.overlay == nullptr) return;
    glPointSize(2.0f);
    if ((nvm.overlay->flags & 1u) != 0) glCallList(nvm.overlay->name);
    glPointSize(1.0f);
    // Without the photograph's size there is no image plane to put marks on.
    if (!sizeKnown(*camera)) return;
    const PlaneExtent plane = imagePlaneExtent(settings.rasterSize, camera->width, camera->height);
    // Depth testing is off so the cursor cross and current match stay visible over the plane and
    // points; it is switched back on below.
    glDisable(GL_DEPTH_TEST);
    if ((settings.flags & NvmOverlayImage) != 0) drawPlaneCursor(*camera, plane);
    if ((settings.flags & NvmOverlayMatching) != 0 && camera->projCount > 0) {
        drawCurrentMatch(nvm, *camera, plane);
    }
    glEnable(GL_DEPTH_TEST);
}

void drawCameraImageView(NvmCamera* camera, const CameraViewFrame& frame,
                         const OverlaySettings& settings) {
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // aspect is the drawable's height / width, so with zoom 1 and aspect 0.75, x runs from -1.333
    // to 1.333 and y from -1 to 1.
    glOrtho(-frame.zoom / frame.aspect, frame.zoom / frame.aspect, -frame.zoom, frame.zoom, -1000.0,
            1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(frame.panX, frame.panY, 0.0f);
    if (camera != nullptr) {
        const float e = imageAspect(camera->width, camera->height);
        texturedPicture(*camera, e, settings.texture);
        // Depth testing stays off for the cursor, crosses and marker, and resetAfterCameraView
        // turns it back on.
        glDisable(GL_DEPTH_TEST);
        cursorAndCircle(*camera, e, settings.rasterRange);
        if ((settings.flags & NvmOverlayPlanarPoints) != 0)
            planarCrosses(*camera->owner, *camera, e);
        markerCross(*camera, e);
    }
    resetAfterCameraView();
}
