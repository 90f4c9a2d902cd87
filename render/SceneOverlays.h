#pragma once
// The marks drawn over the models in a view: marker crosses, the scene camera, the
// cross-section plane or its trace, the measure line and the scale bar. Each draws with
// the matrices and depth state it is given, except where noted.
#include <cstdint>

#include "render/ViewMath.h"

class velModel;

// A cross 0.1 world units across through the model's marker, in model coordinates.
void drawMarkerCross(const velModel& model);

// A green dot at the camera and a red line 10 units along its look direction.
void drawSceneCamera(const SceneCamera& camera);

// The cross-section plane seen from another view: a translucent square across the look
// direction in the perspective view when the plane is offset, otherwise its trace line.
// Turns the depth test on for the square and off again.
void drawCrossSectionPlane(int viewKind, const SceneCamera& camera, float xsectOffset,
                           float xsectZoom, const uint8_t colour[4]);

// The measured line in the cross-section, at the cross-section's depth; loads an identity
// modelview.
void drawMeasureLine(float x1, float y1, float x2, float y2, float xsectOffset);

// A red bar at the top left one power of ten of world units long; loads identity
// matrices.
void drawScaleBar(float zoom);
