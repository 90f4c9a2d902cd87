#include "engine/FitToModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMargin = 1.1;
// Looking straight up or down leaves the plan view no sense of direction.
constexpr double kMaxPitch = 80.0 * kPi / 180.0;
// The camera's greatest distance from the centre of models too large to be drawn whole
// by the perspective view, as a share of its far plane.
constexpr double kFarShare = 0.5;

struct Box {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool empty() const { return !(lo[0] <= hi[0]); }
};

// Every stride-th of `count` vertices from `first` (within the model's arrays).
void addModel(Box& box, const velModel& m, uint32_t first, uint32_t count, uint32_t stride = 1) {
    const float* a = m.affineMatrix;
    const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, m.vertexCount);
    for (uint64_t i = first; i < end; i += std::max(stride, 1u)) {
        if (m.vertexFlags && (m.vertexFlags[i] & kVertexDeleted) != 0) continue;
        const VertexRecord& v = m.vertices[i];
        for (int k = 0; k < 3; ++k) {
            const double w =
                double{a[k]} * v.x + double{a[4 + k]} * v.y + double{a[8 + k]} * v.z + a[12 + k];
            if (!std::isfinite(w)) continue;
            box.lo[k] = std::min(box.lo[k], w);
            box.hi[k] = std::max(box.hi[k], w);
        }
    }
}

Box sceneBox(const Engine& engine) {
    Box box;
    for (const auto& m : engine.models)
        if (m && (m->flags & Loaded) != 0 && m->vertices) addModel(box, *m, 0, m->vertexCount);
    return box;
}

// Half the narrower opening angle of the perspective view, in radians.
double halfOpening(const velRenderer& r) {
    const double aspect = r.width ? static_cast<double>(r.height) / r.width : 0.75;
    const double halfV = std::clamp(double{r.views[ViewCaver].fov}, 2.0, 170.0) * kPi / 360.0;
    const double halfH = std::atan(std::tan(halfV) / std::max(aspect, 1e-3));
    return std::min(halfV, halfH);
}

void appendLine(std::string& text, const char* format, double a) {
    char line[96];
    std::snprintf(line, sizeof line, format, a);
    text += line;
}

// The settings of a fit to a box: the camera (stored coordinates, relative to the scene
// origin) and the half extents of the orthographic views.
struct Fit {
    double camera[3] = {0, 0, 0};
    double yaw = 0.0, pitch = 0.0;
    double across = 0.0;  // plan and profile zoom and clip
    double xsectZoom = 0.0, xsectClip = 0.0;
};

Fit fitFor(const Box& box, const velRenderer& r) {
    double c[3], radius = 0.0;
    for (int k = 0; k < 3; ++k) {
        c[k] = 0.5 * (box.lo[k] + box.hi[k]);
        radius += (box.hi[k] - c[k]) * (box.hi[k] - c[k]);
    }
    // A single point still gets a view of a metre around it.
    radius = std::max(std::sqrt(radius), 0.5) * kMargin;
    Fit fit;
    fit.yaw = std::isfinite(r.yaw) ? r.yaw : 0.0;
    fit.pitch = std::clamp(std::isfinite(r.pitch) ? double{r.pitch} : 0.0, -kMaxPitch, kMaxPitch);
    // The perspective view draws nothing beyond its far plane: the camera stays close
    // enough for the far side to be drawn, and for a model too large for that, close
    // enough for its middle to be.
    const double farthest =
        std::max(double{kCaverFarPlane} - radius, kFarShare * double{kCaverFarPlane});
    const double distance = std::min(radius / std::sin(halfOpening(r)), farthest);
    const double dir[3] = {std::cos(fit.yaw) * std::cos(fit.pitch), std::sin(fit.pitch),
                           std::sin(fit.yaw) * std::cos(fit.pitch)};
    for (int k = 0; k < 3; ++k) fit.camera[k] = c[k] - dir[k] * distance;
    const double aspect = r.width ? static_cast<double>(r.height) / r.width : 0.75;
    fit.across = (distance + radius) / std::min(aspect, 1.0);
    const double ahead = distance * std::cos(fit.pitch);  // horizontal distance to the centre
    const double below = std::fabs(distance * std::sin(fit.pitch));
    // The cross-section volume is centred on the camera and deep enough for the models'
    // far side: moving it to their middle would lay its plane across the perspective
    // view as a veil.
    fit.xsectZoom = (radius + below) / std::min(aspect, 1.0);
    fit.xsectClip = ahead + radius;
    return fit;
}

}  // namespace

std::string fitToModelsText(const Engine& engine) {
    const Box box = sceneBox(engine);
    if (box.empty()) return {};
    const velRenderer& r = *engine.renderer;
    const Fit fit = fitFor(box, r);
    // Typed positions are real: the scene origin goes back in.
    char camera[160];
    std::snprintf(camera, sizeof camera, "camera set %.6f %.6f %.6f %.4f %.4f\n",
                  toReal(fit.camera[0], r.origin.x), toReal(fit.camera[1], r.origin.y),
                  toReal(fit.camera[2], r.origin.z), fit.yaw * 180.0 / kPi,
                  fit.pitch * 180.0 / kPi);
    std::string text = camera;
    appendLine(text, "view zoom plan set-to %.6f\n", fit.across);
    appendLine(text, "view clip plan set-to %.6f\n", fit.across);
    appendLine(text, "view zoom profile set-to %.6f\n", fit.across);
    appendLine(text, "view clip profile set-to %.6f\n", fit.across);
    appendLine(text, "view zoom xsect set-to %.6f\n", fit.xsectZoom);
    appendLine(text, "view clip xsect set-to %.6f\n", fit.xsectClip);
    text += "view offset xsect set-to 0\n";
    return text;
}

bool fitViewToRecords(velRenderer& r, const velModel& model, uint32_t first, uint32_t count,
                      uint32_t stride) {
    Box box;
    addModel(box, model, first, count, stride);
    if (box.empty()) return false;
    const Fit fit = fitFor(box, r);
    r.x = static_cast<float>(fit.camera[0]);
    r.y = static_cast<float>(fit.camera[1]);
    r.z = static_cast<float>(fit.camera[2]);
    r.yaw = static_cast<float>(fit.yaw);
    r.pitch = static_cast<float>(fit.pitch);
    for (int kind : {ViewPlan, ViewProfile}) {
        r.views[kind].zoom = static_cast<float>(fit.across);
        r.views[kind].clip = static_cast<float>(fit.across);
    }
    return true;
}

bool fitToModels(Engine& engine) {
    const std::string text = fitToModelsText(engine);
    if (text.empty()) {
        engine.setStatus("Fit to models: no model is loaded");
        return false;
    }
    // Shown in the message log as the lines a script would hold.
    logLine(1, "Fit to models:\n%s", text.c_str());
    engine.runText(text.c_str());
    engine.redraw = 1;
    return true;
}
