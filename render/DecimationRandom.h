#pragma once
// The renderer's own seeded generator of integers 0..32767: the same seed draws the same
// sequence on every platform, so decimated lists and the plane patch never flicker
// between recompiles or differ between machines.
#include <cstdint>

class DecimationRandom {
public:
    static constexpr int kMax = 32767;

    explicit DecimationRandom(uint32_t seed) : state_(seed) {}

    int next() {
        // 32-bit linear congruential step; the high bits are the well-mixed ones.
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }

private:
    uint32_t state_;
};

// Which elements survive decimation level `rate` (0..16): everything at 0, and from then
// on those whose draw is at most 2^(16 - rate), so each level above 1 halves the count.
class DecimationFilter {
public:
    DecimationFilter(uint32_t rate, uint32_t seed)
        : random_(seed), rate_(rate > 16 ? 16 : rate), threshold_(1 << (16 - rate_)) {}

    // One call per element, in element order, whether or not the element is drawn.
    bool keep() { return rate_ == 0 || random_.next() <= threshold_; }

    DecimationRandom& random() { return random_; }
    int threshold() const { return threshold_; }
    uint32_t rate() const { return rate_; }

private:
    DecimationRandom random_;
    uint32_t rate_;
    int threshold_;
};
