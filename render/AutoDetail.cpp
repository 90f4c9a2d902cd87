#include "render/AutoDetail.h"

#include <algorithm>
#include <cmath>

#include "model/velModel.h"

namespace {
constexpr uint32_t kCoarsest = 16;
// Frames with fewer elements are dominated by fixed costs and teach nothing.
constexpr double kMinSampleElements = 20000.0;
}  // namespace

double keptShare(uint32_t rate) {
    if (rate <= 1) return 1.0;
    return std::ldexp(1.0, 1 - static_cast<int>(rate > kCoarsest ? kCoarsest : rate));
}

double drawnElements(const std::vector<std::unique_ptr<velModel>>& models, uint32_t autoRate) {
    double total = 0.0;
    for (const auto& m : models) {
        if (!m || (m->flags & Loaded) == 0) continue;
        const double count = (m->flags & ShowPoints) != 0 ? m->vertexCount : m->faceCount;
        total += count * keptShare(m->decimationRate > autoRate ? m->decimationRate : autoRate);
    }
    return total;
}

void AutoDetail::frameDrawn(double elements, double ms) {
    if (!(elements >= kMinSampleElements) || !(ms > 0.0) || !std::isfinite(ms)) return;
    // Halfway towards each new sample: quick to follow a resize, calm against one
    // frame that was slowed by something else.
    msPerElement_ = 0.5 * msPerElement_ + 0.5 * (ms / elements);
}

uint32_t AutoDetail::levelFor(double fullElements) const {
    if (!enabled) return 0;
    const double allowed = kBudgetMs / msPerElement_;
    if (fullElements <= allowed) return 0;
    uint32_t rate = 2;
    while (rate < kCoarsest && fullElements * keptShare(rate) > allowed) ++rate;
    return rate;
}

void AutoDetail::released(double nowMs) {
    // Only shortens: a release long after the last movement changes nothing.
    if (!moving(nowMs)) return;
    released_ = true;
    lastMove_ = std::min(lastMove_, nowMs - (kSettleMs - kReleaseSettleMs));
}

void AutoDetail::frameShown(double nowMs) {
    if (!enabled) return;
    lastMove_ = released_ ? nowMs - (kSettleMs - kReleaseSettleMs) : nowMs;
}
