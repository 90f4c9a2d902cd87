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

// Depth behind the neighbour, or 0.
inline float behind(float z, float neighbour) { return z > neighbour ? z - neighbour : 0.0f; }

// Depth steps behind the eight neighbours, summed.
inline float stepsBehind(float z, const float* above, const float* row, const float* below, int l,
                         int c, int r) {
    return behind(z, above[l]) + behind(z, above[c]) + behind(z, above[r]) + behind(z, row[l]) +
           behind(z, row[r]) + behind(z, below[l]) + behind(z, below[c]) + behind(z, below[r]);
}

// kStrength table steps per half height of the view at the pixel's distance: this factor,
// divided by the distance in perspective.
float stepFactor(const EyeDomeView& v) {
    if (!(v.halfHeight > 0.0f)) return 0.0f;
    return kStrength * kTableSteps * (v.perspective ? v.nearPlane : 1.0f) / v.halfHeight;
}

}  // namespace

float eyeDomeDistance(float depth, const EyeDomeView& v) {
    if (!(depth < 1.0f)) return std::numeric_limits<float>::infinity();
    if (v.perspective)
        return v.nearPlane * v.farPlane / (v.farPlane - depth * (v.farPlane - v.nearPlane));
    return v.nearPlane + depth * (v.farPlane - v.nearPlane);
}

namespace {

// The pixels a row is shaded in at a time: their steps fit in a buffer on the stack.
constexpr int kChunk = 256;

// The step of a pixel at z behind a neighbour at n, written without branches so that
// the compiler can take several pixels at a time: infinities give no step (NaN fails
// the comparison) unless only z is infinite, and such a pixel is left unshaded anyway.
inline float stepBehind(float z, float n) {
    const float d = z - n;
    return d > 0.0f ? d : 0.0f;
}

// Table steps of pixels [x0, x0 + n) of a row inside its edges (1 <= x0, x0 + n < w).
void innerSteps(const float* __restrict below, const float* __restrict row,
                const float* __restrict above, int x0, int n, float factor, bool perspective,
                float* __restrict steps) {
    for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        const float z = row[x];
        steps[i] =
            (stepBehind(z, above[x - 1]) + stepBehind(z, above[x]) + stepBehind(z, above[x + 1]) +
             stepBehind(z, row[x - 1]) + stepBehind(z, row[x + 1]) + stepBehind(z, below[x - 1]) +
             stepBehind(z, below[x]) + stepBehind(z, below[x + 1])) *
            factor;
    }
    if (!perspective) return;
    for (int i = 0; i < n; ++i) steps[i] /= row[x0 + i];
}

}  // namespace

void eyeDomeShadeRow(const float* below, const float* row, const float* above, int w,
                     const EyeDomeView& view, uint8_t* out) {
    const uint8_t* table = shadeTable().value;
    const float factor = stepFactor(view);
    float steps[kChunk];
    for (int x0 = 0; x0 < w; x0 += kChunk) {
        const int n = std::min(kChunk, w - x0);
        // The row's first and last pixels are their own neighbours beyond the edge.
        const int inner0 = std::max(x0, 1), inner1 = std::min(x0 + n, w - 1);
        if (inner1 > inner0)
            innerSteps(below, row, above, inner0, inner1 - inner0, factor, view.perspective,
                       steps + (inner0 - x0));
        for (int x : {0, w - 1}) {
            if (x < x0 || x >= x0 + n) continue;
            const float z = row[x];
            const float sum =
                stepsBehind(z, above, row, below, x > 0 ? x - 1 : x, x, x + 1 < w ? x + 1 : x);
            steps[x - x0] = view.perspective ? sum * factor / z : sum * factor;
        }
        for (int i = 0; i < n; ++i) {
            const float s = steps[i];
            const bool flat = std::isinf(row[x0 + i]) || !(s > 0.0f);
            out[x0 + i] =
                flat ? 255
                     : table[s < static_cast<float>(kTableSize) ? static_cast<int>(s) : kTableSize];
        }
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
