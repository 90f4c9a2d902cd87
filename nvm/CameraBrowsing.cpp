// Orderings, stepping, lookup, the active camera, the scene camera put at a camera's
// viewpoint, match stepping and the overlay flags. Ties in the orderings keep their
// previous relative order (stable sort).
#include "nvm/CameraBrowsing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/MessageLog.h"
#include "model/Geometry.h"
#include "model/OffNumbers.h"
#include "model/SceneOrigin.h"
#include "model/Transform.h"
#include "model/velModel.h"

namespace {

// Placement and modelview used when the camera data has no owner model, so positions stay in model
// coordinates.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const float* affineOf(const NvmData& nvm) {
    return nvm.owner ? nvm.owner->affineMatrix : kIdentity;
}

// depthKey = D / s - z_eye, z_eye from the third row of the owner's modelview matrix.
void setDepthKeys(NvmData& nvm, float offset, bool absolute) {
    const float* mv = nvm.owner ? nvm.owner->modelviewMatrix : kIdentity;
    const float s = matrixScale(affineOf(nvm));
    // The offset is divided by the placement scale when that scale is positive; for example,
    // offset 10, scale 2 and an eyeZ of -3 give a key of 8.
    const float shift = s > 0 ? offset / s : offset;
    for (NvmCamera& c : nvm.cameras) {
        const float* p = c.centre;
        // Column-major indices 2, 6, 10 and 14 form the third row, so this is the eye-space z of
        // the camera centre.
        const float eyeZ = mv[2] * p[0] + mv[6] * p[1] + mv[10] * p[2] + mv[14];
        c.depthKey = shift - eyeZ;
        if (absolute) c.depthKey = std::fabs(c.depthKey);
    }
}

// Reorders cameraOrder, a list of indices into nvm.cameras, by comparing the cameras those indices
// name; the cameras themselves stay in place.
template <class Before>
void sortOrder(NvmData& nvm, Before before) {
    const std::vector<NvmCamera>& cams = nvm.cameras;
    std::stable_sort(nvm.cameraOrder.begin(), nvm.cameraOrder.end(),
                     [&](unsigned a, unsigned b) { return before(cams[a], cams[b]); });
}

}  // namespace

// Distance sorts by the absolute key and Depth by the signed key, both ascending; Name sorts
// ascending; Index and Seen sort descending.
void orderCameras(NvmData& nvm, CameraOrdering ordering, float offset) {
    switch (ordering) {
    case CameraOrdering::Distance:
    case CameraOrdering::Depth:
        setDepthKeys(nvm, offset, ordering == CameraOrdering::Distance);
        sortOrder(nvm,
                  [](const NvmCamera& a, const NvmCamera& b) { return a.depthKey < b.depthKey; });
        break;
    case CameraOrdering::Name:
        // std::string compares its bytes as unsigned values.
        sortOrder(nvm,
                  [](const NvmCamera& a, const NvmCamera& b) { return a.fileName < b.fileName; });
        break;
    case CameraOrdering::Index:
        sortOrder(nvm, [](const NvmCamera& a, const NvmCamera& b) { return a.index > b.index; });
        break;
    case CameraOrdering::Seen:
        sortOrder(nvm,
                  [](const NvmCamera& a, const NvmCamera& b) { return a.seenCount > b.seenCount; });
        break;
    }
    // Clearing the active camera makes the next stepCamera count from position 0 of the new order,
    // so a step of 1 lands on the second entry.
    nvm.activeCamera = -1;
    nvm.activeCameraPtr = nullptr;
}

NvmCamera* stepCamera(NvmData& nvm, int step) {
    const size_t n = nvm.cameraOrder.size();
    if (n == 0) return nullptr;
    const auto found = std::find(nvm.cameraOrder.begin(), nvm.cameraOrder.end(),
                                 static_cast<unsigned>(nvm.activeCamera));
    // An active camera that is missing from the order, or no active camera at all, counts as
    // position 0.
    const long p = nvm.activeCamera < 0 || found == nvm.cameraOrder.end()
                       ? 0
                       : static_cast<long>(found - nvm.cameraOrder.begin());
    const long count = static_cast<long>(n);
    // Adding count before the second % wraps negative steps; with 5 cameras, position 1 and step
    // -3 give (-2 + 5) % 5 = 3. The camera is returned without being made active.
    const long position = ((p + step) % count + count) % count;
    logLine(3, "go to cam %d + %d = %d", static_cast<int>(p), step, static_cast<int>(position));
    return &nvm.cameras[nvm.cameraOrder[size_t(position)]];
}

NvmCamera* findCamera(NvmData& nvm, const char* word) {
    if (!word || !*word) return nullptr;
    const char* end = word + std::strlen(word);
    uint64_t index = 0;
    // A word parsed wholly as an unsigned number below the camera count selects by position in
    // cameras; any other word, including an out-of-range number, must match a file name exactly.
    if (off::parseUnsigned(word, end, index) == end && index < nvm.cameras.size())
        return &nvm.cameras[index];
    for (NvmCamera& c : nvm.cameras)
        if (c.fileName == word) return &c;
    return nullptr;
}

void setActiveCamera(NvmData& nvm, NvmCamera& camera) {
    nvm.activeCamera = static_cast<int>(camera.index);
    nvm.activeCameraPtr = &camera;
    if (nvm.renderer) nvm.renderer->cameraChanged(&camera);
}

void seeCamera(NvmData& nvm, const NvmCamera& camera, velRenderer& renderer) {
    const float* a = affineOf(nvm);
    float eye[3], target[3];
    // A point 2 units along the view direction, taken in model coordinates, gives the look
    // direction after placement, and it also becomes the owner's marker.
    const float marker[3] = {camera.centre[0] + 2 * camera.viewDir[0],
                             camera.centre[1] + 2 * camera.viewDir[1],
                             camera.centre[2] + 2 * camera.viewDir[2]};
    transformPoint(a, camera.centre, eye);
    transformPoint(a, marker, target);
    renderer.x = eye[0];
    renderer.y = eye[1];
    renderer.z = eye[2];
    if (nvm.owner) nvm.owner->markerPoint = {marker[0], marker[1], marker[2], 1};
    const float dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
    // Yaw is measured in the x-z plane and moved into [0, 2*pi); dx 0 and dz -1 give -pi/2, which
    // is stored as about 4.712. Pitch is the elevation above that plane.
    float yaw = std::atan2(dz, dx);
    if (yaw < 0) yaw += 6.2831855f;
    renderer.yaw = yaw;
    renderer.pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
}

bool normalisedPosition(const NvmCamera& camera, const NvmMeasurement& m, float out[2]) {
    // The negated tests also reject NaN sizes; x maps from 0..width onto -1..1, so 480 of 640
    // gives 0.5.
    if (!(camera.width > 0) || !(camera.height > 0)) return false;
    out[0] = 2 * m.x / camera.width - 1;
    out[1] = 2 * m.y / camera.height - 1;
    return true;
}

bool stepMatch(NvmData& nvm, velRenderer& renderer, int step, float rasterRange) {
    NvmCamera* t = renderer.textureCamera;
    // Acts only on the renderer's texture camera, and only when nvm.ownsCamera accepts it and it
    // has projections.
    if (!nvm.ownsCamera(t) || t->projCount == 0) return false;
    const unsigned count = t->projCount;
    // At most count steps are taken, so if no match lies within rasterRange of the cursor,
    // currentMatch ends where it started and the result is false.
    for (unsigned tries = 0; tries < count; ++tries) {
        // The % count handles a stored currentMatch that is out of range; stepping is cyclic, so
        // with 4 matches a step back from 0 gives 3.
        const unsigned current = t->currentMatch % count;
        t->currentMatch = step < 0 ? (current + count - 1) % count : (current + 1) % count;
        const NvmMeasurement& m = nvm.measurements[nvm.camProjs[t->projFirst + t->currentMatch]];
        float n[2];
        if (!normalisedPosition(*t, m, n)) continue;
        const float dx = t->cursor[0] - n[0], dy = t->cursor[1] - n[1];
        // Squared distances avoid a square root; a match lying exactly at rasterRange is skipped.
        if (dx * dx + dy * dy >= rasterRange * rasterRange) continue;
        const NvmPoint& p = nvm.points[size_t(m.point)];
        // The marker takes the matched point in model coordinates, while the log shows it in real
        // values through the data's origin.
        if (nvm.owner) nvm.owner->markerPoint = {p.x, p.y, p.z, 1};
        logLine(2, "Switching to projection: %f %f %f", toReal(p.x, nvm.origin[0]),
                toReal(p.y, nvm.origin[1]), toReal(p.z, nvm.origin[2]));
        return true;
    }
    return false;
}

void changeOverlayFlags(velRenderer& renderer, unsigned bits, bool show) {
    if (show) renderer.nvmOverlayFlags |= bits;
    else renderer.nvmOverlayFlags &= ~bits;
    // The renderer is told only when some bit was given and a texture camera is set.
    if (bits && renderer.textureCamera) renderer.cameraChanged(renderer.textureCamera);
}
