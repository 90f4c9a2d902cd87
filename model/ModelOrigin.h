#pragma once
// The model side of real-world coordinates (see SceneOrigin.h): the choice of a model's
// origin by its readers, and the conversions of its saved points and matrix between
// stored and real values, all in double precision.
#include "model/SceneOrigin.h"
#include "model/velModel.h"

// The scene origin the model's renderer carries; zero for a model without a renderer.
const SceneOrigin& sceneOriginOf(const velModel& model);

// Makes the position, rounded to whole kilometres, the scene's origin.
void chooseSceneOrigin(SceneOrigin& scene, double x, double y, double z);

// Called by a reader with the first position of a file (model axes) before it stores any
// vertex; returns the origin the reader subtracts. An append keeps the model's origin; a
// fresh load takes the scene origin when the position is large (choosing it, rounded to
// whole kilometres, if the scene has none yet) and zero otherwise.
const double* originForLoad(velModel& model, bool appending, double x, double y, double z);

// The origin a fresh load into the model takes for a file whose first position is
// (x, y, z), choosing the scene origin if needed; the model itself is not changed.
void pickLoadOrigin(velModel& model, double x, double y, double z, double out[3]);

// Moves the model's stored origin, converting its saved points and plane centre so that
// their real positions stay; vertices are the reader's business.
void adoptModelOrigin(velModel& model, const double origin[3]);

// Saved point and model coordinates to and from real values.
void realPoint(const velModel& model, const velGenericPoint& p, double out[3]);
velGenericPoint storedPoint(const velModel& model, double x, double y, double z);

// The placement as real rows (3 x 4, row-major: real model -> real world), and back.
void realMatrixRows(const velModel& model, double rows[12]);
void setRealMatrixRows(velModel& model, const double rows[12]);

// out = w * a for real rows (3 x 4, row-major, fourth row 0 0 0 1): w acts after a.
// Summed in the order multiplyMatrix4 sums, so widened floats give the very floats it
// gives (out may not alias w or a).
void composeRealRows(const double w[12], const double a[12], double out[12]);
