// The texts of `diag info`, `diag measurements` and `diag reproject`.
#include "model/SceneOrigin.h"
#include "nvm/CameraBrowsing.h"
#include "nvm/CameraMatrices.h"
#include "nvm/TextFormat.h"

namespace {

// A stored coordinate of the reconstruction as the real one (see model/SceneOrigin.h).
double real(const NvmData* nvm, float stored, int axis) {
    // With no owner the origin used is 0 on every axis.
    return toReal(stored, nvm ? nvm->origin[axis] : 0.0);
}

}  // namespace

std::string cameraInfoText(const NvmCamera& c) {
    std::string text;
    // Width and height are printed as whole numbers of pixels.
    appendf(text, "#%d: %s (%.0fx%.0f)\r\n", static_cast<int>(c.index), c.fileName.c_str(),
            double(c.width), double(c.height));
    appendf(text, "f = %.1f r = %.8f\r\n", double(c.focal), double(c.radial));
    // The centre is shown in real coordinates, so a point X in those coordinates minus this vector
    // gives the camera-relative [x, y, z].
    appendf(text, "[x, y, z] = X - [%.6f %.6f %.6f]\r\n", real(c.owner, c.centre[0], 0),
            real(c.owner, c.centre[1], 1), real(c.owner, c.centre[2], 2));
    static const char* const names[3] = {"xp", "yp", "zp"};
    // Each rotation row, read through at() as column-major, gives one camera axis (xp, yp, zp) in
    // terms of x, y, z.
    for (int r = 0; r < 3; ++r)
        appendf(text, "%s = %+.6f*x %+.6f*y %+.6f*z\r\n", names[r], double(at(c.rotation, r, 0)),
                double(at(c.rotation, r, 1)), double(at(c.rotation, r, 2)));
    appendf(text, "Seen projections: %d, model features: %d\r\n", static_cast<int>(c.projCount),
            c.seenCount);
    return text;
}

std::string cameraMeasurementsText(const NvmData& nvm, const NvmCamera& c) {
    std::string text = "# imX imY seenBy X Y Z\r\n";
    for (unsigned i = 0; i < c.projCount; ++i) {
        // A camera's measurements are the projCount consecutive entries of camProjs starting at
        // projFirst; each entry is an index into measurements.
        const NvmMeasurement& m = nvm.measurements[nvm.camProjs[c.projFirst + i]];
        const NvmPoint& p = nvm.points[size_t(m.point)];
        appendf(text, "%3d %4.0f %4.0f %3d %f %f %f\r\n", static_cast<int>(i), double(m.x),
                double(m.y), p.measurementCount, real(&nvm, p.x, 0), real(&nvm, p.y, 1),
                real(&nvm, p.z, 2));
    }
    return text;
}

// Relative to the image centre, in pixels.
std::string cameraReprojectText(const NvmCamera& c, const float point[3]) {
    // point must be in stored coordinates, the same as centre, because no origin is applied here.
    const float d[3] = {point[0] - c.centre[0], point[1] - c.centre[1], point[2] - c.centre[2]};
    float row[3];
    for (int r = 0; r < 3; ++r)
        row[r] =
            at(c.rotation, r, 0) * d[0] + at(c.rotation, r, 1) * d[1] + at(c.rotation, r, 2) * d[2];
    std::string text;
    // This is a perspective divide by the depth row[2]. For example, focal 1000 and row (0.5,
    // -0.2, 2) give 250 and -100. A point in the camera's plane (row[2] = 0) gives infinity or
    // NaN.
    appendf(text, "%f %f\r\n", double(row[0] * c.focal / row[2]),
            double(row[1] * c.focal / row[2]));
    return text;
}
