/*
 * Thins the records a load has filled so far into a point sample, chooses a stride that fits a
 * point budget, times when the next preview picture is due, and draws the sample with interleaved
 * client vertex arrays.
 */
#include "render/LoadPreview.h"

#include <algorithm>
#include <cmath>

#include "model/velModel.h"
#include "render/GlHeaders.h"
#include "render/ModelListCompiler.h"

void samplePreview(const LoadPreviewRecords& records, std::vector<PreviewPoint>& out) {
    out.clear();
    const velModel* model = records.model;
    if (model == nullptr || model->vertices == nullptr || records.stride == 0) return;
    // Summed in 64 bits so first + count cannot wrap. A range reaching past vertexCount leaves the
    // sample empty.
    const uint64_t end = uint64_t{records.first} + records.count;
    if (end > model->vertexCount) return;
    const bool coloured = (model->flags & HasColors) != 0;
    out.reserve(records.count / records.stride + 1);
    for (uint64_t i = records.first; i < end; i += records.stride) {
        const VertexRecord& v = model->vertices[i];
        if (coloured) out.push_back({v.x, v.y, v.z, v.r, v.g, v.b, 255});
        else out.push_back({v.x, v.y, v.z, kUncolouredGrey, kUncolouredGrey, kUncolouredGrey, 255});
    }
}

uint32_t previewStride(uint64_t count, double budget) {
    // A NaN budget or one below 1 fails the test and gives stride 1. With a count of 1,000,000 and
    // a budget of 300,000 the stride is ceil(3.33) = 4.
    if (!(budget >= 1.0) || static_cast<double>(count) <= budget) return 1;
    const double stride = std::ceil(static_cast<double>(count) / budget);
    return stride >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(stride);
}

void LoadPreviewPacing::drawn(double endMs, double tookMs) {
    // With kShare at 0.25 the pause is three times the drawing time. A 100 ms picture waits 300
    // ms, while a 40 ms picture would wait 120 ms, which is raised to 250.
    next_ = endMs + std::max(kMinGapMs, tookMs * (1.0 - kShare) / kShare);
}

void drawPreviewSample(const velModel& model, const std::vector<PreviewPoint>& sample) {
    if (sample.empty()) return;
    glPushMatrix();
    glMultMatrixf(model.affineMatrix);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Position and colour share one buffer, so both pointers step by sizeof(PreviewPoint).
    glVertexPointer(3, GL_FLOAT, sizeof(PreviewPoint), &sample[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PreviewPoint), &sample[0].r);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(sample.size()));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}
