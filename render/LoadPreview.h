#pragma once
// The picture while a model loads: the records a reader has filled so far (see
// model/PartialLoad.h), every stride-th one, drawn as points beside the models already
// loaded: splatted straight from the model's arrays where point clouds are splatted
// (render/PointSplatter.h), else by the GL from a small sample of them. The renderer draws such a
// frame with velRenderer_AncientGL::drawLoadPreview; it compiles nothing meanwhile (the loaded
// models are replayed from the lists they have), so that it can be drawn from inside the load. The
// pacing and the thinning are free of GL and checked headless. Limits: the sample is drawn as
// one-pixel points whatever the model's display mode (faces are read after the vertices), and
// selection marks are not shown.
#include <cstdint>
#include <vector>

class velModel;

// The filled records of the model being loaded and how they are thinned.
struct LoadPreviewRecords {
    const velModel* model = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t stride = 1;
};

// One point of the sample, as vertex arrays take it.
struct PreviewPoint {
    float x, y, z;
    uint8_t r, g, b, a;
};

// Every stride-th filled record (all of them when the model has no colours of its own
// get the grey of uncoloured models), positions in model coordinates. Records outside
// the model's arrays are never read.
void samplePreview(const LoadPreviewRecords& records, std::vector<PreviewPoint>& out);

// The stride that keeps `count` records within `budget` points (at least 1).
uint32_t previewStride(uint64_t count, double budget);

// When to draw the next picture: at once the first time, then after a pause that keeps
// the drawing to about a quarter of the load's time, and never more often than every
// kMinGapMs, so that the load itself goes on at nearly its own pace.
class LoadPreviewPacing {
public:
    static constexpr double kMinGapMs = 250.0;
    static constexpr double kShare = 0.25;

    bool due(double nowMs) const { return nowMs >= next_; }
    // A picture that took `tookMs` was finished at endMs.
    void drawn(double endMs, double tookMs);
    // A new load starts: its first picture comes at once.
    void reset() { next_ = -1e300; }

private:
    double next_ = -1e300;
};

// Draws the sample in the current modelview and the model's transform, as points with
// vertex arrays. Needs a current context.
void drawPreviewSample(const velModel& model, const std::vector<PreviewPoint>& sample);
