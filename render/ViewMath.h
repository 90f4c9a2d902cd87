#pragma once
// Column-major 4x4 matrix helpers and the per-view camera geometry the fixed-function
// renderer loads into GL. Kept free of GL so the geometry can be checked on its own.
#include <cstdint>

#include "model/SceneCamera.h"

struct Mat4 {
    float m[16];  // element (row r, column c) at 4c + r
};

Mat4 identityMatrix();
Mat4 multiply(const Mat4& a, const Mat4& b);
Mat4 fromArray(const float* values);
Mat4 rotationX(float radians);
Mat4 rotationY(float radians);
Mat4 translation(float tx, float ty, float tz);
// Applies the matrix to the point (x, y, z, 1).
void transformPoint(const Mat4& a, const float in[3], float out[3]);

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

// Length of the first column of a model matrix (how long a unit model x step is).
float firstColumnScale(const float* matrix);
