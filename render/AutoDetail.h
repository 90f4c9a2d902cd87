#pragma once
// Automatic level of detail: while the view moves, models are drawn at a coarser
// decimation level chosen so that a frame stays within a time budget; once input has been
// still for a moment they are drawn in full again. The cost of an element (a point or a
// triangle) is learnt from the frames actually drawn, so the choice follows the machine
// and the window size. The level is the renderer's alone: the models' own decimation
// levels (what `generalize` and `refine` set, and what projects store) stay untouched.
// Free of OpenGL so that it can be checked headless. Limit: the cost model is linear in
// the element count; fill-rate effects of very large points or triangles are only
// learnt on average.
#include <cstdint>
#include <memory>
#include <vector>

class velModel;

// The share of elements decimation level `rate` keeps (1 at levels 0 and 1, then half
// per level).
double keptShare(uint32_t rate);

// Elements drawn for the models when frames use the coarser of each model's own level
// and `autoRate`.
double drawnElements(const std::vector<std::unique_ptr<velModel>>& models, uint32_t autoRate);

class AutoDetail {
public:
    static constexpr double kBudgetMs = 100.0;
    // Still for this long, the next frame is full detail again.
    static constexpr double kSettleMs = 200.0;
    // After a release that ends a movement (a held key or a drag's button) only this
    // long: the movement is known to be over, and a large scan's full frame takes most
    // of the half second a user waits for the detail to come back.
    static constexpr double kReleaseSettleMs = 50.0;

    bool enabled = true;

    // A frame that drew `elements` took `ms`.
    void frameDrawn(double elements, double ms);
    // The level that keeps a moving frame of `fullElements` (counted at level 0) in budget;
    // 0 when the full frame already fits or the automatic level is off.
    uint32_t levelFor(double fullElements) const;

    // Input moved the view at nowMs.
    void moved(double nowMs) {
        lastMove_ = nowMs;
        released_ = false;
    }
    // The key or button that moved the view was released at nowMs.
    void released(double nowMs);
    // A frame begun while moving (the caller asks) was on screen at nowMs: a coarse frame that took
    // long (compiling a coarse list, say) must not count as stillness, so the settling time starts
    // again from there (the short one after a release).
    void frameShown(double nowMs);
    bool moving(double nowMs) const { return enabled && nowMs - lastMove_ < kSettleMs; }

    double msPerElement() const { return msPerElement_; }

private:
    // About a million one-pixel points in 400 ms on software GL, until frames are measured.
    double msPerElement_ = 4e-4;
    double lastMove_ = -1e12;
    bool released_ = false;
};
