#include "render/EyeDome.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/velModel.h"
#include "render/GlHeaders.h"
#include "render/velRenderer.h"

namespace {

// How strongly depth steps darken: the exponent of the shade per half height of depth
// step, summed over the eight neighbours. Chosen by eye on generated and real scans.
constexpr float kStrength = 24.0f;
// Darkest shade: deep steps still show a trace of what is behind them.
constexpr float kDarkest = 0.12f;
// exp(-r) in steps of 1/kTableSteps of r, up to where it reaches the floor.
constexpr int kTableSteps = 32;
constexpr int kTableSize = 96;

struct ShadeTable {
    uint8_t value[kTableSize + 1];
    ShadeTable() {
        for (int i = 0; i <= kTableSize; ++i) {
            const float shade = std::max(std::exp(-static_cast<float>(i) / kTableSteps), kDarkest);
            value[i] = static_cast<uint8_t>(std::lround(255.0f * shade));
        }
    }
};

const ShadeTable& shadeTable() {
    static const ShadeTable table;
    return table;
}

// kStrength over the view's half height at the distance.
float stepScale(float z, const EyeDomeView& v) {
    const float halfHeight = v.perspective ? z * v.halfHeight / v.nearPlane : v.halfHeight;
    return halfHeight > 0.0f ? kStrength * kTableSteps / halfHeight : 0.0f;
}

// Depth behind the neighbour, or 0.
inline float behind(float z, float neighbour) { return z > neighbour ? z - neighbour : 0.0f; }

uint8_t shadeOf(float z, const float* above, const float* row, const float* below, int l, int c,
                int r, const EyeDomeView& v) {
    const float sum = behind(z, above[l]) + behind(z, above[c]) + behind(z, above[r]) +
                      behind(z, row[l]) + behind(z, row[r]) + behind(z, below[l]) +
                      behind(z, below[c]) + behind(z, below[r]);
    const float steps = sum * stepScale(z, v);
    const int index = steps < static_cast<float>(kTableSize) ? static_cast<int>(steps) : kTableSize;
    return shadeTable().value[index];
}

}  // namespace

float eyeDomeDistance(float depth, const EyeDomeView& v) {
    if (!(depth < 1.0f)) return std::numeric_limits<float>::infinity();
    if (v.perspective)
        return v.nearPlane * v.farPlane / (v.farPlane - depth * (v.farPlane - v.nearPlane));
    return v.nearPlane + depth * (v.farPlane - v.nearPlane);
}

void eyeDomeShadeRow(const float* below, const float* row, const float* above, int w,
                     const EyeDomeView& view, uint8_t* out) {
    for (int x = 0; x < w; ++x) {
        const float zp = row[x];
        if (std::isinf(zp)) {
            out[x] = 255;
            continue;
        }
        out[x] = shadeOf(zp, above, row, below, x > 0 ? x - 1 : x, x, x + 1 < w ? x + 1 : x, view);
    }
}

void eyeDomeShade(float* depth, int w, int h, const EyeDomeView& view, uint8_t* shade) {
    if (w <= 0 || h <= 0) return;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    float* z = depth;
    for (size_t i = 0; i < n; ++i) z[i] = eyeDomeDistance(depth[i], view);
    for (int y = 0; y < h; ++y) {
        // Off the edge, a pixel is its own neighbour (no step).
        const float* row = z + static_cast<size_t>(y) * w;
        const float* below = y > 0 ? row - w : row;
        const float* above = y + 1 < h ? row + w : row;
        eyeDomeShadeRow(below, row, above, w, view, shade + static_cast<size_t>(y) * w);
    }
}

bool eyeDomeShades(const velModel& model, const EyeDomeState& state, bool asPoints) {
    if (state.chosen) return state.on;
    const bool points = asPoints || (model.flags & ShowPoints) != 0;
    return points && (model.flags & (HasColors | HasNormals)) == 0;
}

void EyeDomePass::apply(const EyeDomeView& view, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    depth_.resize(n);
    shade_.resize(n);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth_.data());
    eyeDomeShade(depth_.data(), w, h, view, shade_.data());

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // The colour already drawn times the shade.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glWindowPos2i(x, y);
    glDrawPixels(w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, shade_.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPopAttrib();
}
