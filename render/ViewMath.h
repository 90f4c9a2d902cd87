#pragma once
// The per-view camera geometry the fixed-function renderer loads into GL, in the
// matrices of model/Geometry.h. Kept free of GL so the geometry can be checked on its own.
#include <cstdint>

#include "model/Geometry.h"
#include "model/SceneCamera.h"

// The modelview of one of plan (0), profile (1), xsect (2) or caver (3): the camera's
// look direction maps to eye -z, +y of the world stays up except in plan.
Mat4 viewMatrix(int viewKind, const SceneCamera& camera);

// The half extents of the view volume at its near plane and the depth range.
struct VolumeExtents {
    float halfWidth, halfHeight, nearPlane, farPlane;
    bool perspective;
};
// `aspect` is height / width of the whole drawable.
VolumeExtents caverVolume(float fovDegrees, float aspect);
VolumeExtents orthoVolume(float zoom, float clip, float offset, float aspect);
// The projection matrix glFrustum (perspective) or glOrtho makes of the extents.
Mat4 projectionMatrix(const VolumeExtents& e);

// Length in normalised device units of the scale bar: the screen length of the power of
// ten of world units that lands in [0.05, 1]. Returns 0 when `zoom` leaves no sensible
// bar (zero or not finite).
float scaleBarLength(float zoom);

// Where light 0 sits when it follows the camera.
void followLightPosition(const SceneCamera& camera, float raise, float lightOffset, float out[3]);
