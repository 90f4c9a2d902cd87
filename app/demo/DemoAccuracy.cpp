/*
 * Measures how well re-projection recolours the demo model, judged against the mesh it was made
 * from. For each camera it renders the true depth and face buffers and notes which vertices the
 * photograph really shows. It then runs that camera's re-projection alone and reads back the
 * vertices it selected, noting any that lie behind other rock at their pixel. With blending, the
 * colours come from one further run over all cameras. Finally it counts the seen, recoloured and
 * hidden vertices and summarises the colour errors of the recoloured ones.
 */
#include "DemoAccuracy.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "model/velModel.h"
#include "nvm/NvmReproject.h"

namespace {

// Margin by which other rock must lie in front of a vertex to hide it.
constexpr double kHiddenMargin = 0.05;

// None covers points behind the near limit, points off the image, and pixels where no surface was
// drawn.
enum class Sight { None, Visible, Hidden };

// facesOf lets sight() tell whether the surface found at a pixel belongs to one of the vertex's
// own faces. A vertex is never counted as hidden by its own face, even when the depth says it lies
// behind it.
struct Truth {
    const DemoMesh& mesh;
    std::vector<std::vector<uint32_t>> facesOf;  // faces around each vertex

    explicit Truth(const DemoMesh& m) : mesh(m), facesOf(m.vertexCount()) {
        for (size_t f = 0; f < m.faceCount(); ++f)
            for (int k = 0; k < 3; ++k)
                facesOf[m.corners[3 * f + size_t(k)]].push_back(uint32_t(f));
    }
    bool touches(uint32_t vertex, int32_t face) const {
        const auto& list = facesOf[vertex];
        return face >= 0 && std::find(list.begin(), list.end(), uint32_t(face)) != list.end();
    }
    // What the photograph shows at the vertex's pixel.
    Sight sight(const PhotoRaster& raster, const PinholePose& pose, uint32_t i) const {
        double c[3];
        toCamera(pose, &mesh.xyz[3 * size_t(i)], c);
        // Uses the same 0.05 near limit that PhotoRaster::render uses to skip triangles.
        if (c[2] < 0.05) return Sight::None;
        // Rounds to the nearest pixel. With c=(1,0,10), focal 500 and width 640,
        // x=round(0.1·500+320)=370.
        const double x = std::round(c[0] / c[2] * pose.focal + pose.width / 2.0);
        const double y = std::round(c[1] / c[2] * pose.focal + pose.height / 2.0);
        if (x < 0 || y < 0 || x >= pose.width || y >= pose.height) return Sight::None;
        const float d = raster.depth(unsigned(x), unsigned(y));
        if (d <= 0) return Sight::None;
        // Hidden needs the vertex to lie more than kHiddenMargin beyond the stored depth and the
        // face there to be someone else's. With d=2.0 and c[2]=2.04 the vertex still counts as
        // visible.
        if (c[2] > d + kHiddenMargin && !touches(i, raster.face(unsigned(x), unsigned(y))))
            return Sight::Hidden;
        return Sight::Visible;
    }
};

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The error of a vertex is its largest channel difference, so model (120,80,60) against truth
// (100,90,61) gives 20. p95 takes the sorted error at index floor(0.95·n), capped at n−1: index 9
// of 10 errors, or index 95 of 100.
void summariseErrors(const velModel& model, const DemoMesh& truth,
                     const std::vector<bool>& recoloured, DemoAccuracy& a) {
    std::vector<int> errors;
    for (size_t i = 0; i < recoloured.size(); ++i) {
        if (!recoloured[i]) continue;
        const VertexRecord& v = model.vertices[i];
        const uint8_t* t = &truth.rgb[3 * i];
        errors.push_back(
            std::max({std::abs(v.r - t[0]), std::abs(v.g - t[1]), std::abs(v.b - t[2])}));
    }
    a.recoloured = errors.size();
    if (errors.empty()) return;
    double sum = 0;
    for (int e : errors) sum += e;
    a.meanError = sum / double(errors.size());
    std::sort(errors.begin(), errors.end());
    a.p95Error = errors[std::min(errors.size() - 1, size_t(0.95 * double(errors.size())))];
}

}  // namespace

DemoAccuracy measureDemoRecolouring(velModel& model, const DemoMesh& truth,
                                    const std::vector<PinholePose>& poses,
                                    const ReprojectionParams& params, unsigned extraFlags) {
    DemoAccuracy a;
    a.vertices = model.vertexCount;
    // Only the vertex count is filled when there is no NVM or the vertex counts differ. Every
    // later step indexes the model and the truth by the same vertex number.
    if (!model.nvm || model.vertexCount != truth.vertexCount()) return a;
    const Truth sight(truth);
    std::vector<bool> seen(model.vertexCount), recoloured(model.vertexCount),
        hidden(model.vertexCount);
    PhotoRaster raster;
    ReprojectWorkspace work;
    NvmData& nvm = *model.nvm;
    // Blended colours come from one run over all cameras; which vertices each camera
    // colours, and whether through other rock, from a run of each camera on its own
    // with the same visibility test.
    const unsigned recolour = params.blend ? 0u : unsigned(RecolorProjectable);
    for (size_t c = 0; c < poses.size() && c < nvm.cameras.size(); ++c) {
        raster.render(truth, poses[c]);
        for (uint32_t i = 0; i < model.vertexCount; ++i) {
            seen[i] = seen[i] || sight.sight(raster, poses[c], i) == Sight::Visible;
            // Selection is cleared before each run so that the flags read after it belong to this
            // camera alone.
            model.vertexFlags[i] &= uint8_t(~kVertexSelected);
        }
        auto t0 = std::chrono::steady_clock::now();
        reprojectCamera(nvm, model, params, nvm.cameras[c], recolour | MarkProjectable | extraFlags,
                        nullptr, work);
        // The time counts only the runs that colour. With blend, the marking runs are left out and
        // seconds is set from the combined run.
        if (!params.blend) a.seconds += secondsSince(t0);
        for (uint32_t i = 0; i < model.vertexCount; ++i) {
            if (!(model.vertexFlags[i] & kVertexSelected)) continue;
            recoloured[i] = true;
            hidden[i] = hidden[i] || sight.sight(raster, poses[c], i) == Sight::Hidden;
        }
    }
    if (params.blend) {
        auto t0 = std::chrono::steady_clock::now();
        reprojectAllCameras(nvm, model, params, RecolorProjectable | extraFlags, nullptr, work);
        a.seconds = secondsSince(t0);
    }
    size_t seenAndRecoloured = 0;
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        a.seenByPhotos += seen[i];
        seenAndRecoloured += seen[i] && recoloured[i];
        a.hiddenRecoloured += hidden[i];
    }
    // share is 0 when no photograph shows any vertex.
    a.share = a.seenByPhotos ? double(seenAndRecoloured) / double(a.seenByPhotos) : 0;
    summariseErrors(model, truth, recoloured, a);
    return a;
}
