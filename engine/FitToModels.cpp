#include "engine/FitToModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "model/Geometry.h"
#include "model/SceneOrigin.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

constexpr double kMargin = 1.1;
// Looking straight up or down leaves the plan view no sense of direction.
constexpr double kMaxPitch = 80.0 * kPiDouble / 180.0;
// The camera's greatest distance from the centre of models too large to be drawn whole
// by the perspective view, as a share of its far plane.
constexpr double kFarShare = 0.5;
// A plan shape whose variance across its principal axis is more than this share of the
// variance along it (a spread across of more than 0.8 of the spread along) has no main
// axis to look across.
constexpr double kRoundShape = 0.64;

struct Box {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool empty() const { return !(lo[0] <= hi[0]); }
};

// Plan positions (world x and z), summed about the first one so that the moments of
// points far from the origin keep their digits.
struct PlanSpread {
    double x0 = 0, z0 = 0, n = 0, sx = 0, sz = 0, sxx = 0, szz = 0, sxz = 0;

    void add(double x, double z) {
        if (n == 0) x0 = x, z0 = z;
        x -= x0;
        z -= z0;
        n += 1;
        sx += x, sz += z;
        sxx += x * x, szz += z * z, sxz += x * z;
    }

    // The angle of the principal axis in the x-z plane (radians from +x towards +z), or
    // NaN when the spread across it is more than kRoundShape of the spread along it.
    double mainAxis() const {
        if (n < 2) return NAN;
        const double mx = sx / n, mz = sz / n;
        const double cxx = sxx / n - mx * mx, czz = szz / n - mz * mz, cxz = sxz / n - mx * mz;
        const double mean = 0.5 * (cxx + czz);
        const double root = std::hypot(0.5 * (cxx - czz), cxz);
        if (!(mean + root > 0.0) || mean - root > kRoundShape * (mean + root)) return NAN;
        return 0.5 * std::atan2(2.0 * cxz, cxx - czz);
    }
};

struct Extent {
    Box box;
    PlanSpread plan;
};

// Every stride-th of `count` vertices from `first` (within the model's arrays).
void addModel(Extent& extent, const velModel& m, uint32_t first, uint32_t count,
              uint32_t stride = 1) {
    const float* a = m.affineMatrix;
    const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, m.vertexCount);
    for (uint64_t i = first; i < end; i += std::max(stride, 1u)) {
        if (m.vertexFlags && (m.vertexFlags[i] & kVertexDeleted) != 0) continue;
        const VertexRecord& v = m.vertices[i];
        double w[3];
        for (int k = 0; k < 3; ++k) {
            w[k] = double{a[k]} * v.x + double{a[4 + k]} * v.y + double{a[8 + k]} * v.z + a[12 + k];
            if (!std::isfinite(w[k])) continue;
            extent.box.lo[k] = std::min(extent.box.lo[k], w[k]);
            extent.box.hi[k] = std::max(extent.box.hi[k], w[k]);
        }
        if (std::isfinite(w[0]) && std::isfinite(w[2])) extent.plan.add(w[0], w[2]);
    }
}

Extent sceneExtent(const Engine& engine) {
    Extent extent;
    for (const auto& m : engine.models)
        if (m && (m->flags & Loaded) != 0 && m->vertices) addModel(extent, *m, 0, m->vertexCount);
    return extent;
}

// Of the two headings perpendicular to the axis, the one nearer the current heading;
// the current one when there is no axis. Radians, 0 to 2 pi.
double broadsideYaw(double axis, double current) {
    if (std::isnan(axis)) return current;
    const double a = axis + 0.5 * kPiDouble, b = axis - 0.5 * kPiDouble;
    const double yaw = std::cos(a - current) >= std::cos(b - current) ? a : b;
    return yaw < 0.0 ? yaw + 2.0 * kPiDouble : yaw;
}

// Half the narrower opening angle of the perspective view, in radians.
double halfOpening(const velRenderer& r) {
    const double aspect = r.width ? static_cast<double>(r.height) / r.width : 0.75;
    const double halfV = std::clamp(double{r.views[ViewCaver].fov}, 2.0, 170.0) * kPiDouble / 360.0;
    const double halfH = std::atan(std::tan(halfV) / std::max(aspect, 1e-3));
    return std::min(halfV, halfH);
}

void appendLine(std::string& text, const char* format, double a) {
    char line[96];
    std::snprintf(line, sizeof line, format, a);
    text += line;
}

// The settings of a fit to a box looking along `yaw`: the camera (relative to the scene
// origin) and the half extents of the orthographic views.
struct Fit {
    double camera[3] = {0, 0, 0};
    double yaw = 0.0, pitch = 0.0;
    double across = 0.0;  // plan and profile zoom and clip
    double xsectZoom = 0.0, xsectClip = 0.0;
};

Fit fitFor(const Box& box, const velRenderer& r, double yaw) {
    double c[3], radius = 0.0;
    for (int k = 0; k < 3; ++k) {
        c[k] = 0.5 * (box.lo[k] + box.hi[k]);
        radius += (box.hi[k] - c[k]) * (box.hi[k] - c[k]);
    }
    // A single point still gets a view of a metre around it.
    radius = std::max(std::sqrt(radius), 0.5) * kMargin;
    Fit fit;
    fit.yaw = yaw;
    fit.pitch = std::clamp(std::isfinite(r.pitch) ? double{r.pitch} : 0.0, -kMaxPitch, kMaxPitch);
    // The perspective view draws nothing beyond its far plane: the camera stays close
    // enough for the far side to be drawn, and for a model too large for that, close
    // enough for its middle to be.
    const double farthest =
        std::max(double{kCaverFarPlane} - radius, kFarShare * double{kCaverFarPlane});
    const double distance = std::min(radius / std::sin(halfOpening(r)), farthest);
    const double dir[3] = {std::cos(yaw) * std::cos(fit.pitch), std::sin(fit.pitch),
                           std::sin(yaw) * std::cos(fit.pitch)};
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

double currentYaw(const velRenderer& r) { return std::isfinite(r.yaw) ? r.yaw : 0.0; }

}  // namespace

std::string fitToModelsText(const Engine& engine, FitHeading heading) {
    const Extent extent = sceneExtent(engine);
    if (extent.box.empty()) return {};
    const velRenderer& r = *engine.renderer;
    const double yaw = heading == FitHeading::Broadside
                           ? broadsideYaw(extent.plan.mainAxis(), currentYaw(r))
                           : currentYaw(r);
    const Fit fit = fitFor(extent.box, r, yaw);
    // The box is relative to the scene origin; `camera set` takes real coordinates.
    const double origin[3] = {r.origin.x, r.origin.y, r.origin.z};
    double at[3];
    for (int k = 0; k < 3; ++k) at[k] = toReal(fit.camera[k], origin[k]);
    char camera[160];
    std::snprintf(camera, sizeof camera, "camera set %.6f %.6f %.6f %.4f %.4f\n", at[0], at[1],
                  at[2], fit.yaw * 180.0 / kPiDouble, fit.pitch * 180.0 / kPiDouble);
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
    Extent extent;
    addModel(extent, model, first, count, stride);
    if (extent.box.empty()) return false;
    const Fit fit = fitFor(extent.box, r, broadsideYaw(extent.plan.mainAxis(), currentYaw(r)));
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

bool fitToModels(Engine& engine, FitHeading heading) {
    const std::string text = fitToModelsText(engine, heading);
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
