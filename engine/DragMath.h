#pragma once
// Small 4x4 helpers for the drag actions (column-major, element r,c at 4c + r).
struct NvmCamera;

void identityMatrix4(float out[16]);
// False (out untouched) when m has no inverse.
bool invertMatrix4(const float m[16], float out[16]);
void transformPoint4(const float m[16], const float in[4], float out[4]);
// Records a cursor placed on the shown photograph (normalised image coordinates).
void storeNvmCursor(NvmCamera& camera, const float imagePoint[3]);
