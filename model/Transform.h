#pragma once
// Placing a model in the world: every operation here changes only affineMatrix
// (4x4 floats, column-major, element (r, c) at 4c + r). A change of the matrix needs no
// renderer notification: the renderer applies it at every draw.
#include "model/Geometry.h"
#include "model/velModel.h"

struct SceneCamera;

enum class RotationAxis { Pitch, Yaw, Roll };  // about world X, Y, Z

// m <- a * m (a acts after what m already does).
void multiplyMatrix(float m[16], const float a[16]);

// Rotates the model by degrees about the axis through the scene camera position;
// a positive angle turns clockwise seen from the positive end of the axis.
void rotateAboutCamera(velModel& model, const SceneCamera& camera, float degrees,
                       RotationAxis axis);
// Uniform scale about the scene camera position; factors of 0 or below are ignored.
void scaleAboutCamera(velModel& model, const SceneCamera& camera, float factor);
void translateModel(velModel& model, float x, float y, float z);
// rows: the first three rows of the new matrix, 4 values each; the last row is 0 0 0 1.
void setAffineRows(velModel& model, const float rows[12]);

// Registers model onto target through the saved points both of them name: the fit S
// maps the model's points onto the target's (model coordinates on both sides), and the
// model's placement becomes A * S with A the target's placement, so that the points
// meet where the target is (S alone when A is the identity); with compose, A * S * C
// with C the current placement. Standard error gets the final placement in real
// values. False, with the matrix untouched, when fewer than three names are shared.
bool transformTo(velModel& model, const velModel& target, bool compose);
