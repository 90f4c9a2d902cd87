/*
 * Keeps model data in floats relative to a double origin. A fresh load takes the scene origin,
 * rounded to whole kilometres, when its first position is large. adoptModelOrigin re-expresses
 * saved points and the plane centre when the origin moves. The matrix conversions fold the model
 * and scene origins into the stored translation, and a model without a renderer uses a zero scene
 * origin.
 */
#include "model/ModelOrigin.h"

#include <cmath>

#include "engine/MessageLog.h"
#include "render/velRenderer.h"

namespace {

// Rounds to the nearest 1000: 3456789.4 gives 3457000, and -1499 gives -1000.
double wholeKilometres(double v) { return std::round(v / 1000.0) * 1000.0; }

// Column-major element (r, c) of the float matrix, widened.
double at(const float m[16], int r, int c) { return m[4 * c + r]; }

}  // namespace

const SceneOrigin& sceneOriginOf(const velModel& model) {
    static const SceneOrigin kNone;
    return model.renderer ? model.renderer->origin : kNone;
}

void chooseSceneOrigin(SceneOrigin& scene, double x, double y, double z) {
    scene.x = wholeKilometres(x);
    scene.y = wholeKilometres(y);
    scene.z = wholeKilometres(z);
    scene.chosen = true;
}

void pickLoadOrigin(velModel& model, double x, double y, double z, double chosen[3]) {
    chosen[0] = chosen[1] = chosen[2] = 0;
    SceneOrigin own;
    // Without a renderer the choice goes into a local SceneOrigin that is then discarded, so only
    // the returned values keep it.
    SceneOrigin& scene = model.renderer ? model.renderer->origin : own;
    // A chosen scene origin is reused even when frozen; a frozen scene with none yet, or a small
    // position, leaves the load at zero.
    if (isLargePosition(x, y, z) && (scene.chosen || !scene.frozen)) {
        if (!scene.chosen) chooseSceneOrigin(scene, x, y, z);
        logLine(1, "Scene origin: %.0f %.0f %.0f", scene.x, scene.y, scene.z);
        chosen[0] = scene.x;
        chosen[1] = scene.y;
        chosen[2] = scene.z;
    }
}

const double* originForLoad(velModel& model, bool appending, double x, double y, double z) {
    // An append keeps the model's origin so the new vertices share it with the old ones.
    if (appending) return model.origin;
    double chosen[3];
    pickLoadOrigin(model, x, y, z, chosen);
    adoptModelOrigin(model, chosen);
    return model.origin;
}

void adoptModelOrigin(velModel& model, const double origin[3]) {
    // The shift is the old origin minus the new one: a point stored at 5 with origin 1000 moved to
    // origin 2000 becomes -995, keeping its real value of 1005. Equal origins return at once.
    const double shift[3] = {model.origin[0] - origin[0], model.origin[1] - origin[1],
                             model.origin[2] - origin[2]};
    if (shift[0] == 0 && shift[1] == 0 && shift[2] == 0) return;
    for (auto& entry : model.savedPoints) {
        velGenericPoint& p = entry.second;
        p = {float(p.x + shift[0]), float(p.y + shift[1]), float(p.z + shift[2])};
    }
    for (int k = 0; k < 3; ++k) {
        model.planeCentre[k] = float(model.planeCentre[k] + shift[k]);
        model.origin[k] = origin[k];
    }
}

void realPoint(const velModel& model, const velGenericPoint& p, double out[3]) {
    out[0] = toReal(p.x, model.origin[0]);
    out[1] = toReal(p.y, model.origin[1]);
    out[2] = toReal(p.z, model.origin[2]);
}

velGenericPoint storedPoint(const velModel& model, double x, double y, double z) {
    return {toStored(x, model.origin[0]), toStored(y, model.origin[1]),
            toStored(z, model.origin[2])};
}

// world_real = R * model_real + t, with model_real = stored + o_model and
// world_real = world_stored + o_scene, gives the stored translation
// t' = t + R * o_model - o_scene.
void realMatrixRows(const velModel& model, double rows[12]) {
    const SceneOrigin& scene = sceneOriginOf(model);
    const double sceneAt[3] = {scene.x, scene.y, scene.z};
    const float* m = model.affineMatrix;
    for (int r = 0; r < 3; ++r) {
        double moved = 0;
        for (int c = 0; c < 3; ++c) {
            rows[4 * r + c] = at(m, r, c);
            // A zero origin adds nothing, not even the NaN of an infinite entry times 0.
            if (model.origin[c] != 0.0) moved += at(m, r, c) * model.origin[c];
        }
        // offset is o_scene minus R*o_model, the terms of t' taken back out to give the real t; an
        // exactly zero offset keeps the stored entry unrounded.
        const double offset = sceneAt[r] - moved;
        rows[4 * r + 3] = offset == 0.0 ? at(m, r, 3) : at(m, r, 3) + offset;
    }
}

void setRealMatrixRows(velModel& model, const double rows[12]) {
    const SceneOrigin& scene = sceneOriginOf(model);
    const double sceneAt[3] = {scene.x, scene.y, scene.z};
    float* m = model.affineMatrix;
    for (int r = 0; r < 3; ++r) {
        double moved = 0;
        for (int c = 0; c < 3; ++c) {
            m[4 * c + r] = float(rows[4 * r + c]);
            // Sums the float just stored rather than the double row, so this matches what
            // realMatrixRows computes from the same matrix.
            if (model.origin[c] != 0.0) moved += double(m[4 * c + r]) * model.origin[c];
        }
        const double offset = moved - sceneAt[r];
        m[12 + r] = float(offset == 0.0 ? rows[4 * r + 3] : rows[4 * r + 3] + offset);
    }
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

void composeRealRows(const double w[12], const double a[12], double out[12]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += w[4 * r + k] * a[4 * k + c];
            // The implied fourth row of a (0 0 0 1) adds w's translation only into column 3.
            sum += w[4 * r + 3] * (c == 3 ? 1.0 : 0.0);
            out[4 * r + c] = sum;
        }
}
