#include "model/SavedPoints.h"

#include <cmath>

#include "render/velRenderer.h"

void setSavedPoint(velModel& model, const std::string& name, float x, float y, float z) {
    model.savedPoints[name] = velGenericPoint{x, y, z};
}

void deleteSavedPoint(velModel& model, const std::string& name) {
    model.savedPoints.erase(name);
}

void seeSavedPoint(const velModel& model, const std::string& name, velRenderer& camera) {
    const auto found = model.savedPoints.find(name);
    if (found == model.savedPoints.end()) return;
    const velGenericPoint& p = found->second;
    const float* m = model.affineMatrix;
    const float wx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float wy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float wz = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    // Step back three units along the current view direction; yaw and pitch stay.
    constexpr float kDistance = 3.0f;
    const float a = camera.yaw;
    const float b = camera.pitch;
    camera.x = wx - kDistance * std::cos(a) * std::cos(b);
    camera.y = wy - kDistance * std::sin(b);
    camera.z = wz - kDistance * std::sin(a) * std::cos(b);
}
