#pragma once
// The rotation of an NVM camera from its quaternion, and the general 4x4 inverse it
// needs (column-major, element r,c at 4c + r).
struct NvmCamera;

// Fills rotation (the quaternion w, x, y, z used as written, not normalised),
// inverseRotation and viewDir.
void setCameraRotation(NvmCamera& camera, float w, float x, float y, float z);

// Inverse by cofactors; false (out untouched) when the determinant is 0.
bool invertByCofactors(const float m[16], float out[16]);

// Element (row, column) of a column-major 4x4 matrix.
inline float at(const float m[16], int row, int column) { return m[4 * column + row]; }
