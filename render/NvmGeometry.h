#pragma once
// Where the pieces of a photograph's overlay go: normalised image positions, the image
// plane in the camera's frame, the cursor circle and the projection of a 3-D point into
// the photograph. Free of GL, so the geometry can be checked on its own.
//
// Normalised image coordinates run from (-1, -1) at the top-left corner of the photograph
// to (1, 1) at the bottom-right; y grows downwards, as pixel rows do.

// A calibrated camera as the overlay sees it: centre C and the rotation R (column-major
// 4x4, rows 0 to 2 the camera's x, y, z axes), so that a point X has camera coordinates
// R (X - C).
struct CameraPose {
    const float* centre;
    const float* rotation;
};

// Normalised coordinates of a pixel position (from the top-left corner) of an image of
// width x height pixels.
void normalisedImagePosition(float px, float py, float width, float height, float out[2]);

// Half extents of the image plane drawn in 3-D: a across, b = a * height / width down.
struct PlaneExtent {
    float a, b;
};
PlaneExtent imagePlaneExtent(float rasterSize, float width, float height);

// A camera-frame point p (x right, y down, z along the view) in model coordinates:
// C + R^T p.
void cameraToModel(const CameraPose& camera, const float p[3], float out[3]);

// True when the normalised position lies strictly inside the circle of the given radius
// around the cursor.
bool insideCursorCircle(const float cursor[2], float xn, float yn, float radius);

// Width / height of a photograph: how far the camera view's picture reaches across
// (1 for an image of unknown or zero height).
float imageAspect(float width, float height);

// The marker in the camera view: the pixel the point X falls on in a w x h photograph of
// focal length f, rounded, placed in the view's picture coordinates (x from -e to e, y
// from -1 at the bottom to 1 at the top). False when X is not in front of the camera.
bool markerInCameraView(const CameraPose& camera, float focal, float w, float h, float e,
                        const float point[3], float out[2]);
