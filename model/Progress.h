#pragma once
// Progress of long work done on the calling thread (model loads, normals, adjacency,
// drawing lists),
// handed to one process-wide hook: the desktop program shows it and repaints meanwhile.
// Limits: the hook is called only from the thread running the work (readers that split
// lines over two threads report from the first half only); work that finishes before
// the quiet time never reaches the hook, and a meter looks at the clock at most once per
// kProgressStride records so that the readers keep their speed.
#include <chrono>
#include <cstdint>

// `fraction` grows from above 0 to exactly 1 for the step named `step`; `subject` names
// what the step works on (the file being loaded) or is empty.
using ProgressHook = void (*)(void* context, const char* step, const char* subject,
                              double fraction);

// A null hook switches reporting off. The hook is first called once the work has run for
// `quietSeconds`, then at most every `intervalSeconds`.
void setProgressHook(ProgressHook hook, void* context, double quietSeconds = 0.5,
                     double intervalSeconds = 0.1);

constexpr uint64_t kProgressStride = 1 << 16;

inline constexpr const char* kStepLoading = "Loading";
inline constexpr const char* kStepNormals = "Computing normals";
inline constexpr const char* kStepAdjacency = "Building adjacency";
// Compiling a model's drawing list, which on software OpenGL takes longer than the load.
inline constexpr const char* kStepDisplay = "Preparing display";

class ProgressMeter {
public:
    ProgressMeter(const char* step, uint64_t total, const char* subject = "");
    // Reports 1 when anything was reported before.
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // True for one record index in kProgressStride while a hook is set.
    bool due(uint64_t index) const {
        return hook_ && (index & (kProgressStride - 1)) == kProgressStride - 1;
    }
    // `done` of `total` records are done.
    void report(uint64_t done);

private:
    using Clock = std::chrono::steady_clock;
    ProgressHook hook_;
    void* context_;
    const char* step_;
    const char* subject_;
    uint64_t total_;
    Clock::time_point start_;
    Clock::time_point next_;
    Clock::duration interval_;
    double last_ = 0;
    bool reported_ = false;
};
