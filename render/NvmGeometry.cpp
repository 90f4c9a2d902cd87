/*
 * Geometry for camera images: maps pixels to [-1, 1], sizes the image plane, moves camera points
 * into model space, and projects a model point into a camera's image. Rotations are read as
 * column-major 4x4 matrices through at.
 */
#include "render/NvmGeometry.h"

#include <cmath>

namespace {

// Element (row r, column c) of a column-major 4x4 matrix.
float at(const float* m, int r, int c) { return m[4 * c + r]; }

}  // namespace

void normalisedImagePosition(float px, float py, float width, float height, float out[2]) {
    out[0] = 2.0f * px / width - 1.0f;
    out[1] = 2.0f * py / height - 1.0f;
}

PlaneExtent imagePlaneExtent(float rasterSize, float width, float height) {
    // The height follows the aspect ratio: raster 2 with a 640 by 480 image gives 1.5.
    return {rasterSize, rasterSize * height / width};
}

void cameraToModel(const CameraPose& camera, const float p[3], float out[3]) {
    for (int c = 0; c < 3; ++c) {
        float sum = camera.centre[c];
        // Multiplies by the transposed rotation, reading row r of column c, and then adds the
        // centre.
        for (int r = 0; r < 3; ++r) sum += at(camera.rotation, r, c) * p[r];
        out[c] = sum;
    }
}

bool insideCursorCircle(const float cursor[2], float xn, float yn, float radius) {
    const float dx = cursor[0] - xn, dy = cursor[1] - yn;
    return dx * dx + dy * dy < radius * radius;
}

float imageAspect(float width, float height) { return height == 0.0f ? 1.0f : width / height; }

bool markerInCameraView(const CameraPose& camera, float focal, float w, float h, float e,
                        const float point[3], float out[2]) {
    float d[3], x[3];
    for (int i = 0; i < 3; ++i) d[i] = point[i] - camera.centre[i];
    for (int r = 0; r < 3; ++r) {
        x[r] = at(camera.rotation, r, 0) * d[0] + at(camera.rotation, r, 1) * d[1] +
               at(camera.rotation, r, 2) * d[2];
    }
    // Points at or behind the camera, or NaN, have no projection.
    if (!(x[2] > 0.0f)) return false;
    const float m = std::round(focal * x[0] / x[2] + w / 2.0f);
    const float n = std::round(focal * x[1] / x[2] + h / 2.0f);
    // With w = 640 and m = 480 this gives (480 - 320) / 320 * e = 0.5e. The y value is negated so
    // downward image rows become upward.
    out[0] = (m - std::floor(w / 2.0f)) / (w / 2.0f) * e;
    out[1] = -(n - std::floor(h / 2.0f)) / (h / 2.0f);
    return true;
}
