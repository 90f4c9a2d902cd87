/*
 * Keeps named points per model in model coordinates, and moves a camera so that it faces a chosen
 * point from a fixed distance.
 */
#include "model/SavedPoints.h"

#include <cmath>

#include "model/Geometry.h"
#include "model/SceneCamera.h"

void setSavedPoint(velModel& model, const std::string& name, float x, float y, float z) {
    // An existing name is overwritten.
    model.savedPoints[name] = velGenericPoint{x, y, z};
}

void deleteSavedPoint(velModel& model, const std::string& name) { model.savedPoints.erase(name); }

void seeSavedPoint(const velModel& model, const std::string& name, SceneCamera& camera) {
    const auto found = model.savedPoints.find(name);
    // An unknown name leaves the camera as it was.
    if (found == model.savedPoints.end()) return;
    const velGenericPoint& p = found->second;
    const float* m = model.affineMatrix;
    const float in[3] = {p.x, p.y, p.z};
    float w[3];
    // Carries the stored point through the model's affineMatrix.
    transformPoint(m, in, w);
    const float wx = w[0], wy = w[1], wz = w[2];
    // Step back three units along the current view direction; yaw and pitch stay.
    constexpr float kDistance = 3.0f;
    const float a = camera.yaw;
    const float b = camera.pitch;
    // The direction (cos a cos b, sin b, sin a cos b) has unit length. With yaw and pitch both 0,
    // the camera sits at (wx - 3, wy, wz).
    camera.x = wx - kDistance * std::cos(a) * std::cos(b);
    camera.y = wy - kDistance * std::sin(b);
    camera.z = wz - kDistance * std::sin(a) * std::cos(b);
}
