#include "model/Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/Geometry.h"
#include "model/ModelOrigin.h"
#include "model/Registration.h"
#include "model/SceneCamera.h"

namespace {

// Builds T(c) * L * T(-c) for a 3x3 linear part L (row-major), in double, into a
// column-major float matrix.
void aboutPoint(const double l[9], const double c[3], float out[16]) {
    for (int r = 0; r < 3; ++r) {
        double moved = c[r];
        for (int k = 0; k < 3; ++k) {
            out[4 * k + r] = float(l[3 * r + k]);
            moved -= l[3 * r + k] * c[k];
        }
        out[12 + r] = float(moved);
        out[4 * r + 3] = 0.0f;
    }
    out[15] = 1.0f;
}

void cameraPosition(const SceneCamera& camera, double c[3]) {
    c[0] = camera.x;
    c[1] = camera.y;
    c[2] = camera.z;
}

}  // namespace

void multiplyMatrix(float m[16], const float a[16]) { multiplyMatrix4(a, m, m); }

void rotateAboutCamera(velModel& model, const SceneCamera& camera, float degrees,
                       RotationAxis axis) {
    const double theta = -double(degrees) * kPiDouble / 180.0;
    const double cs = std::cos(theta), sn = std::sin(theta);
    double l[9];
    switch (axis) {
    case RotationAxis::Pitch: {
        const double x[9] = {1, 0, 0, 0, cs, -sn, 0, sn, cs};
        std::copy(x, x + 9, l);
        break;
    }
    case RotationAxis::Yaw: {
        const double y[9] = {cs, 0, sn, 0, 1, 0, -sn, 0, cs};
        std::copy(y, y + 9, l);
        break;
    }
    case RotationAxis::Roll:
    default: {
        const double z[9] = {cs, -sn, 0, sn, cs, 0, 0, 0, 1};
        std::copy(z, z + 9, l);
        break;
    }
    }
    double c[3];
    cameraPosition(camera, c);
    float a[16];
    aboutPoint(l, c, a);
    multiplyMatrix(model.affineMatrix, a);
}

void scaleAboutCamera(velModel& model, const SceneCamera& camera, float factor) {
    if (!(factor > 0.0f)) return;
    const double k = factor;
    const double l[9] = {k, 0, 0, 0, k, 0, 0, 0, k};
    double c[3];
    cameraPosition(camera, c);
    float a[16];
    aboutPoint(l, c, a);
    multiplyMatrix(model.affineMatrix, a);
}

void translateModel(velModel& model, float x, float y, float z) {
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    multiplyMatrix(model.affineMatrix, t);
}

void setAffineRows(velModel& model, const float rows[12]) {
    float* m = model.affineMatrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[4 * c + r] = rows[4 * r + c];
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

namespace {

// The real placement a registration gives: the fit S (real model coordinates of the
// model onto those of the target), then the target's own placement A, so that the model
// lands on the target where the target is; with compose S acts after the current
// placement C: A * S * C.
void registeredRows(const velModel& model, const velModel& target, const float* fitted,
                    const PointOrigins& origins, bool compose, double out[12]) {
    double fit[12], placed[12];
    realFitRows(fitted, origins, fit);
    realMatrixRows(target, placed);
    if (!compose) {
        composeRealRows(placed, fit, out);
        return;
    }
    double current[12], fitOnCurrent[12];
    realMatrixRows(model, current);
    composeRealRows(fit, current, fitOnCurrent);
    composeRealRows(placed, fitOnCurrent, out);
}

}  // namespace

bool transformTo(velModel& model, const velModel& target, bool compose) {
    std::vector<velGenericPoint> source, destination;
    for (const auto& [name, point] : model.savedPoints) {
        auto match = target.savedPoints.find(name);
        if (match == target.savedPoints.end()) continue;
        source.push_back(point);
        destination.push_back(match->second);
    }
    if (source.size() < 3) return false;
    PointOrigins origins;
    std::copy(model.origin, model.origin + 3, origins.source);
    std::copy(target.origin, target.origin + 3, origins.target);
    std::unique_ptr<float[]> fitted =
        fitBetween(std::move(source), std::move(destination), origins);
    if (!fitted) return false;
    double rows[12];
    registeredRows(model, target, fitted.get(), origins, compose, rows);
    setRealMatrixRows(model, rows);
    // What standard error shows is the placement the model now has, in real values.
    realMatrixRows(model, rows);
    writeRegistrationResult(rows);
    return true;
}
