/*
 * Blends vertex colours from several photographs. begin clears a run. Each nextPhoto records a
 * camera and advances photos_, so that the following add calls tag their samples with that
 * photograph's index photos_ - 1. finish estimates one gain per photograph, averages each vertex's
 * gain-corrected samples by weight, and writes the result into the model. The calls must come in
 * that order, with nextPhoto before that photograph's samples.
 */
#include "nvm/ColourBlend.h"

#include <algorithm>
#include <cmath>

#include "model/velModel.h"

namespace {

constexpr float kBorderShare = 0.1f;  // of the shorter side, over which weights fade

float borderFade(unsigned x, unsigned y, unsigned width, unsigned height) {
    const float margin = kBorderShare * float(std::min(width, height));
    // This is the distance to the nearest image edge plus half a pixel, and x < width, y < height
    // must hold. For example, 1000x500 gives margin 50, and pixel (10, 200) gives 10.5 / 50 =
    // 0.21.
    const float inside = float(std::min({x, y, width - 1 - x, height - 1 - y})) + 0.5f;
    // The margin is 0 only when a side is 0.
    return margin > 0 ? std::min(1.0f, inside / margin) : 1.0f;
}

// For example, 255.6 rounds to 256 and is clamped to 255.
uint8_t channel(float value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

float blendWeight(float cosine, float focal, float depth, unsigned x, unsigned y, unsigned width,
                  unsigned height) {
    const float resolution = focal / depth;
    const float weight =
        std::max(cosine, 0.0f) * resolution * resolution * borderFade(x, y, width, height);
    // A non-finite weight, such as from depth 0, becomes 0, and add drops it.
    return std::isfinite(weight) ? weight : 0.0f;
}

void colourAt(const uint8_t* rgba, unsigned width, unsigned height, float u, float v,
              uint8_t (&out)[3]) {
    // Positions outside the image take the nearest border pixels. At the last column x1 equals x0
    // and ax is 0.
    const float fx = std::clamp(u, 0.0f, float(width - 1));
    const float fy = std::clamp(v, 0.0f, float(height - 1));
    const unsigned x0 = unsigned(fx), y0 = unsigned(fy);
    const unsigned x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float ax = fx - float(x0), ay = fy - float(y0);
    const uint8_t* p00 = rgba + (size_t(y0) * width + x0) * 4;
    const uint8_t* p10 = rgba + (size_t(y0) * width + x1) * 4;
    const uint8_t* p01 = rgba + (size_t(y1) * width + x0) * 4;
    const uint8_t* p11 = rgba + (size_t(y1) * width + x1) * 4;
    for (int c = 0; c < 3; ++c) {
        // For example, p00 = 100, p10 = 200 and ax = 0.25 give 125.
        const float top = float(p00[c]) + ax * float(p10[c] - p00[c]);
        const float bottom = float(p01[c]) + ax * float(p11[c] - p01[c]);
        out[c] = channel(top + ay * (bottom - top));
    }
}

void ColourBlend::begin(uint32_t vertexCount) {
    vertexCount_ = vertexCount;
    photos_ = 0;
    cameras_.clear();
    gains_.clear();
    samples_.clear();
}

void ColourBlend::nextPhoto(unsigned camera) {
    cameras_.push_back(camera);
    ++photos_;
}

uint32_t ColourBlend::finish(velModel& model) {
    gains_ = estimateGains(samples_, cameras_, vertexCount_);
    sums_.assign(size_t(vertexCount_) * 4, 0.0f);
    for (const ColourSample& s : samples_) {
        float* sum = &sums_[size_t(s.vertex) * 4];
        // Only the colour is divided by the gain. sum[0] keeps the raw weight, so the mean is the
        // sum of w·rgb/gain over the sum of w.
        const float w = s.weight / gains_[s.photo];
        sum[0] += s.weight;
        for (int c = 0; c < 3; ++c) sum[1 + c] += w * float(s.rgb[c]);
    }
    uint32_t coloured = 0;
    for (uint32_t i = 0; i < vertexCount_ && i < model.vertexCount; ++i) {
        const float* sum = &sums_[size_t(i) * 4];
        // Written as !(sum[0] > 0), the test skips vertices without samples, which keep their
        // colour.
        if (!(sum[0] > 0)) continue;
        VertexRecord& v = model.vertices[i];
        v.r = channel(sum[1] / sum[0]);
        v.g = channel(sum[2] / sum[0]);
        v.b = channel(sum[3] / sum[0]);
        ++coloured;
    }
    // cameras_ and gains_ stay for cameras() and gains(). sums_ keeps its storage.
    samples_.clear();
    return coloured;
}
