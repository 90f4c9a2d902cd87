/*
 * Keeps one process-wide hook setting that each ProgressMeter copies when it is constructed, so
 * setProgressHook only affects meters made after it. A meter throttles report calls by the clock,
 * passes on only rising fractions below 1, and its destructor sends 1.0 if anything was sent.
 */
#include "model/Progress.h"

#include <algorithm>

namespace {

struct HookSetting {
    ProgressHook hook = nullptr;
    void* context = nullptr;
    std::chrono::steady_clock::duration quiet{};
    std::chrono::steady_clock::duration interval{};
};

HookSetting& setting() {
    static HookSetting value;
    return value;
}

// Negative seconds clamp to zero: a quiet time of -1 reports from the first due call.
std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(s, 0.0)));
}

}  // namespace

void setProgressHook(ProgressHook hook, void* context, double quietSeconds,
                     double intervalSeconds) {
    setting() = {hook, context, seconds(quietSeconds), seconds(intervalSeconds)};
}

ProgressMeter::ProgressMeter(const char* step, uint64_t total, const char* subject)
    : hook_(setting().hook),
      context_(setting().context),
      step_(step),
      subject_(subject ? subject : ""),
      total_(total),
      interval_(setting().interval) {
    // Without a hook, start_ and next_ stay unset; report returns before it reads them.
    if (!hook_) return;
    start_ = Clock::now();
    next_ = start_ + setting().quiet;
}

ProgressMeter::~ProgressMeter() {
    if (reported_) hook_(context_, step_, subject_, 1.0);
}

void ProgressMeter::report(uint64_t done) {
    // A total of 0 never reports, which also keeps the division below from dividing by zero.
    if (!hook_ || total_ == 0) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    // Estimates from split work may overshoot or step back: keep the figure rising and
    // below 1, which only the end of the work reports.
    const double fraction = std::min(double(done) / double(total_), 0.999);
    // An equal fraction still passes, so a stalled figure is repeated at each interval.
    if (fraction < last_) return;
    last_ = fraction;
    next_ = now + interval_;
    reported_ = true;
    hook_(context_, step_, subject_, fraction);
}
