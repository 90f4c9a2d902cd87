#include "nvm/NvmReproject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/MessageLog.h"
#include "model/SceneOrigin.h"
#include "model/velModel.h"
#include "nvm/CameraBrowsing.h"
#include "nvm/TextFormat.h"

namespace {

// Photograph buffers larger than this (a photograph of more than 40 megapixels) are let
// go after the camera instead of being kept for the next.
constexpr size_t kKeptPhotographBytes = size_t(512) << 20;

bool needsColours(unsigned flags) { return flags & (RecolorProjectable | DumpProjectable); }

bool usableFocal(const NvmCamera& camera) {
    if (std::isfinite(camera.focal) && camera.focal > 0) return true;
    logLine(0, "Cannot reproject camera %d: focal length %g", int(camera.index),
            double(camera.focal));
    return false;
}

// Distance between a camera's centre and a point, in model units.
float distanceTo(const NvmCamera& camera, const float p[3]) {
    const float dx = camera.centre[0] - p[0], dy = camera.centre[1] - p[1],
                dz = camera.centre[2] - p[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The skip rule of the dense search: with a maximum depth, cameras farther from the
// selection than it (plus the selection's radius and the tolerance) are not loaded.
std::vector<bool> camerasToSkip(const NvmData& nvm, const velModel& model,
                                const ReprojectionParams& params, const float centre[3],
                                float radius) {
    std::vector<bool> skip(nvm.count, false);
    if (!(params.maxDepth > 0)) return skip;
    const float s = modelScale(model);
    const float reach = params.maxDepth / s + radius + params.depthTolerance / s;
    for (unsigned i = 0; i < nvm.count; ++i) skip[i] = distanceTo(nvm.cameras[i], centre) > reach;
    return skip;
}

// Re-projects the listed cameras on `threads` threads, each camera's log lines kept
// in its own capture.
void reprojectInParallel(NvmData& nvm, velModel& model, const ReprojectionParams& params,
                         unsigned flags, const std::vector<unsigned>& work,
                         std::vector<LogCapture>& logs, unsigned threads) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        ReprojectWorkspace space;
        for (size_t k = next++; k < work.size(); k = next++) {
            const unsigned i = work[k];
            setThreadLogCapture(&logs[i]);
            reprojectCamera(nvm, model, params, nvm.cameras[i], flags, nullptr, space);
            setThreadLogCapture(nullptr);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(worker);
    worker();
    for (std::thread& t : helpers) t.join();
}

void denseCounts(NvmData& nvm, velModel& model, const ReprojectionParams& params, bool noMap,
                 const float centre[3], float radius, unsigned threads) {
    const unsigned flags = SelectionOnly | (noMap ? NoMap : 0u);
    const std::vector<bool> skip = camerasToSkip(nvm, model, params, centre, radius);
    std::vector<unsigned> work;
    for (unsigned i = 0; i < nvm.count; ++i)
        if (!skip[i]) work.push_back(i);
    std::vector<LogCapture> logs(nvm.count);
    reprojectInParallel(nvm, model, params, flags, work, logs, std::max(1u, threads));
    unsigned skipped = 0;
    for (unsigned i = 0; i < nvm.count; ++i) {
        if (i % 64 == 0)
            logLine(1, "Reprojected %d cams + %d skipped, %d remaining...", int(i - skipped),
                    int(skipped), int(nvm.count - i));
        if (skip[i]) {
            nvm.cameras[i].seenCount = 0;
            ++skipped;
        }
        replayLog(logs[i]);
    }
}

}  // namespace

ReprojectCamera reprojectionView(const NvmCamera& camera) {
    ReprojectCamera view;
    view.index = camera.index;
    view.fileName = camera.fileName;
    for (int i = 0; i < 3; ++i) {
        view.centre[i] = camera.centre[i];
        view.viewDir[i] = camera.viewDir[i];
        for (int c = 0; c < 3; ++c) view.rows[i][c] = camera.rotation[4 * c + i];
    }
    view.focal = camera.focal;
    view.cursor[0] = camera.cursor[0];
    view.cursor[1] = camera.cursor[1];
    return view;
}

namespace {

// Steps 4 to 9 once the image (or its size) is known and the map drawn.
void finishCamera(velModel& model, NvmCamera& camera, const ReprojectCamera& view,
                  const ReprojectImage& image, const ReprojectionParams& params, unsigned flags,
                  const char* depthFile, unsigned triangles, ReprojectWorkspace& work) {
    if (!(flags & NoMap)) logLine(1, "Constructed depth map using %d triangles", int(triangles));
    ReprojectOutcome out = classifyVertices(model, view, image, params, flags, depthFile, work);
    camera.seenCount = out.seenCount;
    if (out.bestVertex >= 0) camera.bestVertex = out.bestVertex;
    if (out.cursorMoved) {
        camera.cursor[0] = out.cursor[0];
        camera.cursor[1] = out.cursor[1];
    }
}

unsigned storedSize(float size) { return size > 0 ? unsigned(std::lround(size)) : 0; }

void finishBlend(const NvmData& nvm, velModel& model, ColourBlend& blend) {
    const uint32_t coloured = blend.finish(model);
    for (size_t k = 0; k < blend.cameras().size(); ++k) {
        const NvmCamera& c = nvm.cameras[blend.cameras()[k]];
        logLine(1, "Cam %d file %s exposure gain %.3f", int(c.index), c.fileName.c_str(),
                double(blend.gains()[k]));
    }
    logLine(1, "Blended the colours of %u vertices from %zu photographs", coloured,
            blend.cameras().size());
}

}  // namespace

bool reprojectCamera(NvmData& nvm, velModel& model, const ReprojectionParams& params,
                     NvmCamera& camera, unsigned flags, const char* depthFile,
                     ReprojectWorkspace& work) {
    logRescaledParameters(model, params);
    if (flags & ThrowCursor) model.markerPoint.valid = 0;
    // A camera that cannot be re-projected sees nothing: an older count would survive
    // into the ordering by seen count and the dense search's listing.
    camera.seenCount = 0;
    if (!usableFocal(camera)) return false;
    const ReprojectCamera view = reprojectionView(camera);
    const unsigned w = storedSize(camera.width), h = storedSize(camera.height);
    if (!needsColours(flags) && w && h) {
        unsigned triangles = fillDepthMap(model, view, w, h, params, flags, work);
        finishCamera(model, camera, view, {nullptr, w, h}, params, flags, depthFile, triangles,
                     work);
        return true;
    }
    // The photograph is needed, decoded into the workspace's kept buffers. When its size
    // is already known, it is decoded on a helper thread while this one draws the depth
    // map and settles which vertices it hides (which use none of those buffers); its log
    // lines are kept and logged in the order of a single thread.
    const uint8_t* pixels = nullptr;
    TextureInfo info;
    unsigned triangles = 0;
    if (w && h) {
        LogCapture decodeLog;
        std::thread decode([&] {
            setThreadLogCapture(&decodeLog);
            pixels = nvm.loadImage(camera, info, false, work.images);
            setThreadLogCapture(nullptr);
        });
        triangles = fillDepthMap(model, view, w, h, params, flags, work);
        if (!(flags & NoMap)) settleVisibility(model, params, flags, work);
        decode.join();
        replayLog(decodeLog);
    } else {
        pixels = nvm.loadImage(camera, info, false, work.images);
    }
    if (!pixels) return false;
    if (info.imageWidth != w || info.imageHeight != h)
        triangles =
            fillDepthMap(model, view, info.imageWidth, info.imageHeight, params, flags, work);
    finishCamera(model, camera, view, {pixels, info.imageWidth, info.imageHeight}, params, flags,
                 depthFile, triangles, work);
    if (work.images.heldBytes() > kKeptPhotographBytes) work.images.release();
    return true;
}

void reprojectAllCameras(NvmData& nvm, velModel& model, const ReprojectionParams& params,
                         unsigned flags, const char* depthFile, ReprojectWorkspace& work) {
    const bool blend = params.blend && (flags & RecolorProjectable);
    if (blend) work.blend.begin(model.vertexCount);
    const std::vector<unsigned> order = nvm.cameraOrder;
    for (unsigned i : order) {
        if (i >= nvm.cameras.size()) continue;
        if (blend) work.blend.nextPhoto(i);
        work.blending = blend;
        reprojectCamera(nvm, model, params, nvm.cameras[i], flags, depthFile, work);
        work.blending = false;
    }
    if (blend) finishBlend(nvm, model, work.blend);
    orderCameras(nvm, CameraOrdering::Seen, 0);
}

bool searchDense(velModel& model, NvmData* nvm, const ReprojectionParams& params, bool noMap,
                 bool reorder, std::string& out, unsigned threads) {
    float centre[3];
    float radius = 0;
    if (!selectionSphere(model, centre, radius)) {
        out += "Selection is empty\r\n";
        return false;
    }
    const double* o = model.origin;  // the centre leaves the program: real coordinates
    appendf(out, "Selection center: %f %f %f, radius %f\r\n", toReal(centre[0], o[0]),
            toReal(centre[1], o[1]), toReal(centre[2], o[2]), double(radius));
    if (!nvm) return true;
    denseCounts(*nvm, model, params, noMap, centre, radius, threads);
    if (reorder) orderCameras(*nvm, CameraOrdering::Seen, 0);
    for (unsigned i : nvm->cameraOrder) {
        const NvmCamera& c = nvm->cameras[i];
        if (c.seenCount != 0) appendf(out, "%s %4d points\r\n", c.fileName.c_str(), c.seenCount);
    }
    return true;
}
