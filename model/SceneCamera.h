#pragma once
// The scene camera: position in world units (+y up), yaw and pitch in radians; the look
// direction is (cos yaw cos pitch, sin pitch, sin yaw cos pitch). The renderer carries it
// as part of the view state; operations that need only the camera take this, not the
// renderer.
struct SceneCamera {
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f, pitch = 0.0f;
};
