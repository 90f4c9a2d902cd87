#include "model/PlaneFit.h"

#include <cmath>
#include <vector>

#include "engine/MessageLog.h"
#include "model/Geometry.h"
#include "model/SceneOrigin.h"
#include "model/Svd.h"
#include "render/velRenderer.h"

namespace {

bool anySelected(const velModel& model) {
    for (uint32_t i = 0; i < model.vertexCount; ++i)
        if (model.vertexFlags[i] & kVertexSelected) return true;
    return false;
}

void selectedCentroid(const velModel& model, double c[3]) {
    double sum[3] = {0, 0, 0};
    uint64_t count = 0;
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (!(model.vertexFlags[i] & kVertexSelected)) continue;
        sum[0] += model.vertices[i].x;
        sum[1] += model.vertices[i].y;
        sum[2] += model.vertices[i].z;
        ++count;
    }
    for (int k = 0; k < 3; ++k) c[k] = sum[k] / double(count);
}

// Rows of selected positions minus the centroid, in single precision. At survey
// coordinates the float-rounded centroid shifts all rows alike by under one float step;
// that tilts the fit only to second order (well under 0.01 degree on a 1 m outcrop).
std::vector<float> centredRows(const velModel& model, const double c[3]) {
    std::vector<float> rows;
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (!(model.vertexFlags[i] & kVertexSelected)) continue;
        const VertexRecord& v = model.vertices[i];
        rows.push_back(float(v.x) - float(c[0]));
        rows.push_back(float(v.y) - float(c[1]));
        rows.push_back(float(v.z) - float(c[2]));
    }
    return rows;
}

float largestDistance(const std::vector<float>& rows) {
    float best = 0.0f;
    for (size_t i = 0; i + 2 < rows.size(); i += 3) {
        const float d = rows[i] * rows[i] + rows[i + 1] * rows[i + 1] + rows[i + 2] * rows[i + 2];
        if (d > best) best = d;
    }
    return std::sqrt(best);
}

// V's column `first` goes to position 0, the other two follow in their order.
void storeBasis(velModel& model, const float v[9], int first) {
    int order[3] = {first, 0, 0};
    for (int c = 0, k = 1; c < 3; ++c)
        if (c != first) order[k++] = c;
    model.planeBasis.reset(new float[9]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) model.planeBasis[3 * c + r] = v[3 * r + order[c]];
}

}  // namespace

bool fitPlane(velModel& model) {
    const bool held = model.planeValid || model.planeBasis;
    model.planeBasis.reset();
    model.planeValid = 0;
    if (model.vertexCount == 0 || !anySelected(model)) {
        // The renderer still draws a plane it was told about until it hears it is gone.
        if (held && model.renderer) model.renderer->planeChanged(&model);
        return false;
    }

    double c[3];
    selectedCentroid(model, c);
    for (int k = 0; k < 3; ++k) model.planeCentre[k] = float(c[k]);

    std::vector<float> a = centredRows(model, c);
    model.planeRadius = largestDistance(a);
    logLine(2, "fitPlane(): Centroid %f %f %f, radius %f", toReal(c[0], model.origin[0]),
            toReal(c[1], model.origin[1]), toReal(c[2], model.origin[2]),
            double(model.planeRadius));

    const size_t m = a.size() / 3;
    std::vector<float*> rows(m);
    for (size_t i = 0; i < m; ++i) rows[i] = &a[3 * i];
    float w[3], vBlock[9];
    float* vRows[3] = {vBlock, vBlock + 3, vBlock + 6};
    decomposeSvd(rows.data(), m, w, vRows);

    const int k = smallestSingularValue(w);
    storeBasis(model, vBlock, k);
    for (int r = 0; r < 3; ++r) model.planeNormal[r] = vBlock[3 * r + k];

    const float* am = model.affineMatrix;
    const float* nrm = model.planeNormal;
    float wn[3];
    for (int r = 0; r < 3; ++r) wn[r] = am[r] * nrm[0] + am[4 + r] * nrm[1] + am[8 + r] * nrm[2];
    const float len = std::sqrt(wn[0] * wn[0] + wn[1] * wn[1] + wn[2] * wn[2]);
    for (float& e : wn) e /= len;
    logLine(2, "fitPlane(): normal = %f %f %f", wn[0], wn[1], wn[2]);

    if (wn[1] < 0.0f) {
        for (int r = 0; r < 3; ++r) {
            wn[r] = -wn[r];
            model.planeNormal[r] = -model.planeNormal[r];
        }
    }
    // A level plane has no dip direction; the decomposition leaves rounding noise (or
    // a signed zero) in the horizontal part, which would swing atan2 anywhere. Reading it
    // as +0 gives the direction exact arithmetic gives, 90.
    if (std::hypot(wn[0], wn[2]) < 1e-6f) wn[0] = wn[2] = 0.0f;
    const float toDegrees = float(180.0 / kPiDouble);
    // The clamp only catches rounding just above 1. A normal without direction (a matrix
    // whose 3 x 3 block is zero) is NaN and must stay so: fmin would read it as level.
    model.dip = std::acos(wn[1] > 1.0f ? 1.0f : wn[1]) * toDegrees;
    model.dipDir = 90.0f - std::atan2(wn[0], wn[2]) * toDegrees;
    logLine(2, "Got dip = %.1f, dipDir = %.1f", double(model.dip), double(model.dipDir));

    model.planeValid = 1;
    if (model.renderer) model.renderer->planeChanged(&model);
    return true;
}
