#pragma once
// The records a reader has filled so far, for a picture of a model while it loads: the
// handler of the progress hook (model/Progress.h) looks here and draws them, straight
// from the model's arrays. Readers resize those arrays once, before they read, so the
// records keep their place while later ones are filled; the count only grows. Limits:
// only records wholly written by the thread that reports progress are counted (the OFF
// reader's second half, parsed by a helper thread, is not); one load at a time (a load
// inside another hides the outer one until it ends); the calling thread only.
#include <cstdint>

class velModel;

struct PartialLoad {
    const velModel* model = nullptr;  // null while no load is under way
    uint32_t first = 0;               // the first record this load fills
    uint32_t count = 0;               // records from `first` that are filled
};

// The load under way, if any.
const PartialLoad& partialLoad();

// Announces a load into `model` for the scope's lifetime. Declared after the load's
// ProgressMeter, it ends before the meter's last report, so that a model emptied by a
// failed load is never offered.
class PartialLoadScope {
public:
    explicit PartialLoadScope(const velModel& model);
    ~PartialLoadScope();
    PartialLoadScope(const PartialLoadScope&) = delete;
    PartialLoadScope& operator=(const PartialLoadScope&) = delete;

    // `count` records from `first` are filled.
    void filled(uint32_t first, uint32_t count);

private:
    PartialLoad outer_;
};
