#pragma once
// The rotation of an NVM camera from its quaternion, and the general 4x4 inverse it
// needs (column-major, element r,c at 4c + r).
struct NvmCamera;

// Fills rotation (from the quaternion w, x, y, z as given: normalise it first),
// inverseRotation and viewDir.
void setCameraRotation(NvmCamera& camera, float w, float x, float y, float z);

// Scales q (w, x, y, z) to unit length; false, q untouched, for a zero quaternion. Writers
// round their quaternions, and one far from unit length would scale and shear the
// rotation built from it.
bool normaliseQuaternion(float q[4]);

// Inverse by cofactors; false (out untouched) when the determinant is 0.
bool invertByCofactors(const float m[16], float out[16]);

// Element (row, column) of a column-major 4x4 matrix.
inline float at(const float m[16], int row, int column) { return m[4 * column + row]; }
