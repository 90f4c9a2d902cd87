#include "render/ViewMath.h"

#include <cmath>

#include "model/Geometry.h"
#include "render/velRenderer.h"

Mat4 viewMatrix(int viewKind, const SceneCamera& camera) {
    float yaw = camera.yaw;
    float pitch = 0.0f;
    switch (viewKind) {
    case 0:  // plan: straight down
        pitch = -kHalfPi;
        break;
    case 1:  // profile: looking from the right of the camera
        yaw = camera.yaw - kHalfPi;
        break;
    case 3: pitch = camera.pitch; break;
    default:  // xsect: level, along the camera
        break;
    }
    const Mat4 rotation = multiply(rotationX(-pitch), rotationY(yaw + kHalfPi));
    return multiply(rotation, translation(-camera.x, -camera.y, -camera.z));
}

VolumeExtents caverVolume(float fovDegrees, float aspect) {
    VolumeExtents v{};
    v.perspective = true;
    v.nearPlane = kCaverNearPlane;
    v.farPlane = kCaverFarPlane;
    v.halfHeight = kCaverNearPlane * std::tan(fovDegrees * kPi / 360.0f);
    v.halfWidth = v.halfHeight / aspect;
    return v;
}

VolumeExtents orthoVolume(float zoom, float clip, float offset, float aspect) {
    VolumeExtents v{};
    v.perspective = false;
    v.halfWidth = zoom;
    v.halfHeight = zoom * aspect;
    v.nearPlane = offset - clip;
    v.farPlane = offset + clip;
    return v;
}

// In single precision, term by term as the GL's own matrix code forms them.
Mat4 projectionMatrix(const VolumeExtents& e) {
    const float l = -e.halfWidth, r = e.halfWidth, b = -e.halfHeight, t = e.halfHeight;
    const float n = e.nearPlane, f = e.farPlane;
    Mat4 p{};
    if (e.perspective) {
        p.m[0] = (2.0f * n) / (r - l);
        p.m[5] = (2.0f * n) / (t - b);
        p.m[8] = (r + l) / (r - l);
        p.m[9] = (t + b) / (t - b);
        p.m[10] = -(f + n) / (f - n);
        p.m[11] = -1.0f;
        p.m[14] = -(2.0f * f * n) / (f - n);
    } else {
        p.m[0] = 2.0f / (r - l);
        p.m[5] = 2.0f / (t - b);
        p.m[10] = -2.0f / (f - n);
        p.m[12] = -(r + l) / (r - l);
        p.m[13] = -(t + b) / (t - b);
        p.m[14] = -(f + n) / (f - n);
        p.m[15] = 1.0f;
    }
    return p;
}

float scaleBarLength(float zoom) {
    // A mirrored view (negative zoom) still has a scale; zero or infinity have none and
    // would never leave the loops below.
    float t = 1.0f / std::fabs(zoom);
    if (!std::isfinite(t) || t <= 0.0f) return 0.0f;
    while (t > 1.0f) t /= 10.0f;
    while (t < 0.05f) t *= 10.0f;
    return t;
}

void followLightPosition(const SceneCamera& camera, float raise, float lightOffset, float out[3]) {
    const float side = camera.yaw - kHalfPi;
    out[0] = camera.x + lightOffset * std::cos(side);
    out[1] = camera.y + raise;
    out[2] = camera.z + lightOffset * std::sin(side);
}
