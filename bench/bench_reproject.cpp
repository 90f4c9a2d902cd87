// Re-projection speed.
//
// BM_DepthMap: the depth map of a 2,000,000-triangle mesh (a bumpy 1000 x 1000 vertex
// wall filling the view) into a 4000 x 3000 map, against a plain scanline z-buffer
// floor (pixel centres inside the triangle, depth from the triangle's screen-space
// plane) over the same projected vertices. Both run in turn on every iteration (A B A
// B); the counters give each one's median and the ratio of the medians, and the bytes
// the depth map holds after the run (it must not grow per camera).
//
// BM_OneCamera: one whole camera with a 12-megapixel photograph (4000 x 3000 JPEG,
// 4:2:0, quality 90) and a 1,000,000-vertex mesh: decode, depth map, the second look at
// the vertices the map alone would hide (settle) and classification with recolouring,
// each timed on its own (medians), and the whole re-projection as the command runs it
// (the photograph decoded while the depth map is drawn and the second look taken). The
// decode and the whole camera run in turn the previous way (into fresh memory) and into
// the workspace's kept buffers, as the commands now decode: fresh_decode_s against
// decode_s, previous_camera_s against whole_camera_s.
//
// BM_DenseSearch: `search dense` over 200 cameras whose photograph sizes are not yet
// known (so each is decoded once), on one thread and on two in turn; the two runs'
// listings and logs must be identical, and the counters give the throughput ratio.
//
// BM_DemoAccuracy: recolouring the photographed demo cave (made by scripts/make-demo
// with velmo-demo-photos into VELMO_DEMO_DIR, or a fresh folder) from all its
// photographs: one photograph after the other with and without the depth map, blended
// (map_, nomap_, blend_), and with photographs 0-14 exposed at 0.7 and 15-29 at 1.3 of
// the truth, one after the other and blended (unequal_, unequal_blend_). Counters: the
// share of vertices seen by a photograph that were recoloured, the mean and
// 95th-percentile colour error, the vertices recoloured through other rock, and the
// seconds the re-projection took.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoAccuracy.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "nvm/ImageLoad.h"
#include "nvm/NvmReproject.h"
#include "nvm/Reproject.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kImageWidth = 4000, kImageHeight = 3000;

double seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A wall of n x n vertices about 5 m in front of a camera at the origin looking along
// +z, filling a 4000 x 3000 photograph with focal length 3000.
struct WallScene {
    velModel model{nullptr};
    ReprojectCamera camera;

    explicit WallScene(unsigned n) {
        model.resizeBuffers(n * n, 2 * (n - 1) * (n - 1));
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i) {
                VertexRecord& v = model.vertices[j * n + i];
                v.x = -3.5f + 7.0f * float(i) / float(n - 1);
                v.y = -2.6f + 5.2f * float(j) / float(n - 1);
                v.z = 5.0f + 0.3f * std::sin(3.1f * v.x) * std::cos(2.3f * v.y) +
                      0.05f * std::sin(40.0f * v.x);
                v.nz = -1;
            }
        uint32_t f = 0;
        for (unsigned j = 0; j + 1 < n; ++j)
            for (unsigned i = 0; i + 1 < n; ++i) {
                uint32_t a = j * n + i;
                model.faces[f++] = {a, a + 1, a + n};
                model.faces[f++] = {a + 1, a + n + 1, a + n};
            }
        model.flags |= Loaded | ShowFaces;
        camera.focal = 3000;
    }
};

// The floor: a textbook scanline z-buffer.
struct FloorZBuffer {
    unsigned w = 0, h = 0;
    std::vector<float> depth;
    std::vector<ScreenVertex> projected;

    void draw(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
        if (b.v < a.v) std::swap(a, b);
        if (c.v < b.v) std::swap(b, c);
        if (b.v < a.v) std::swap(a, b);
        const float area = (b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v);
        if (area == 0) return;
        // Screen-space depth plane: z = a.z + dzdx (x - a.u) + dzdy (y - a.v).
        const float dzdx = ((b.z - a.z) * (c.v - a.v) - (c.z - a.z) * (b.v - a.v)) / area;
        const float dzdy = ((c.z - a.z) * (b.u - a.u) - (b.z - a.z) * (c.u - a.u)) / area;
        const int y0 = std::max(0, int(std::ceil(a.v))),
                  y1 = std::min(int(h) - 1, int(std::floor(c.v)));
        for (int y = y0; y <= y1; ++y) {
            const float fy = float(y);
            const float xl = a.u + (c.u - a.u) * (fy - a.v) / (c.v - a.v);
            const float xs = fy < b.v
                                 ? a.u + (b.u - a.u) * (fy - a.v) / (b.v - a.v)
                                 : (c.v > b.v ? b.u + (c.u - b.u) * (fy - b.v) / (c.v - b.v) : b.u);
            const float lo = std::min(xl, xs), hi = std::max(xl, xs);
            const int x0 = std::max(0, int(std::ceil(lo))),
                      x1 = std::min(int(w) - 1, int(std::floor(hi)));
            float* row = depth.data() + size_t(y) * w;
            const float zRow = a.z + dzdy * (fy - a.v) - dzdx * a.u;
            for (int x = x0; x <= x1; ++x) row[x] = std::min(row[x], zRow + dzdx * float(x));
        }
    }

    void run(const velModel& m, const ReprojectCamera& cam) {
        w = kImageWidth;
        h = kImageHeight;
        depth.assign(size_t(w) * h, kEmptyDepth);
        projected.resize(m.vertexCount);
        for (uint32_t i = 0; i < m.vertexCount; ++i)
            projected[i] = projectPoint(cam, float(w), float(h), m.vertices[i].x, m.vertices[i].y,
                                        m.vertices[i].z);
        for (uint32_t f = 0; f < m.faceCount; ++f) {
            const FaceRecord& t = m.faces[f];
            const ScreenVertex &a = projected[t.a], &b = projected[t.b], &c = projected[t.c];
            if (a.z > 0.1f && b.z > 0.1f && c.z > 0.1f) draw(a, b, c);
        }
    }
};

WallScene& wall() {
    static WallScene scene(1001);
    return scene;
}

void BM_DepthMap(benchmark::State& state) {
    WallScene& scene = wall();
    ReprojectionParams params;
    ReprojectWorkspace work;
    FloorZBuffer floor;
    std::vector<double> ours, plain;
    unsigned triangles = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        triangles =
            fillDepthMap(scene.model, scene.camera, kImageWidth, kImageHeight, params, 0, work);
        ours.push_back(seconds(t0));
        t0 = Clock::now();
        floor.run(scene.model, scene.camera);
        plain.push_back(seconds(t0));
        benchmark::DoNotOptimize(work.map.at(2000, 1500) + floor.depth[1500 * 4000 + 2000]);
    }
    state.counters["triangles"] = triangles;
    state.counters["ours_s"] = median(ours);
    state.counters["floor_s"] = median(plain);
    state.counters["ours/floor"] = median(ours) / median(plain);
    state.counters["map_MB"] = double(work.map.capacityBytes()) / 1e6;
}
BENCHMARK(BM_DepthMap)->Unit(benchmark::kMillisecond)->Iterations(8);

// A photograph-like test image (smooth shading and fine noise) encoded as a baseline
// JPEG file; returns its path.
std::string writeTestJpeg(unsigned w, unsigned h, const char* name) {
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    uint32_t seed = 12345;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = int(seed >> 28);
            unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = (unsigned char)(100 + 60 * std::sin(x * 0.01) + noise);
            p[1] = (unsigned char)(110 + 50 * std::cos(y * 0.013) + noise);
            p[2] = (unsigned char)(90 + 40 * std::sin((x + y) * 0.007) + noise);
        }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), int(w), 0, int(h), TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    std::string path = std::string("/tmp/") + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(jpeg, 1, size, f);
        std::fclose(f);
    }
    tjFree(jpeg);
    tjDestroy(tj);
    return path;
}

void BM_OneCamera(benchmark::State& state) {
    static WallScene scene(1000);  // 1,000,000 vertices
    const std::string photo = writeTestJpeg(kImageWidth, kImageHeight, "velmo-bench-12mp.jpg");
    ReprojectionParams params;
    ReprojectWorkspace work;
    std::vector<double> freshDecode, decode, map, settle, classify, previousWhole, whole;
    ImageWorkspace kept;
    scene.model.nvm = std::make_unique<NvmData>(&scene.model, nullptr);
    NvmData& nvm = *scene.model.nvm;
    if (nvm.cameras.empty()) {
        NvmCamera c;
        c.owner = &nvm;
        c.fileName = photo.substr(photo.rfind('/') + 1);
        c.focal = scene.camera.focal;
        for (int k = 0; k < 4; ++k) c.rotation[5 * k] = c.inverseRotation[5 * k] = 1;
        c.width = float(kImageWidth);
        c.height = float(kImageHeight);
        nvm.directory = photo.substr(0, photo.rfind('/'));
        nvm.cameras.push_back(c);
        nvm.cameraOrder.push_back(0);
        nvm.count = 1;
    }
    for (auto _ : state) {
        TextureInfo info;
        auto t0 = Clock::now();
        uint8_t* fresh = loadJpegImage(photo.c_str(), info, false);
        freshDecode.push_back(seconds(t0));
        std::free(fresh);
        t0 = Clock::now();
        const uint8_t* pixels = kept.load(photo.c_str(), info, false);
        decode.push_back(seconds(t0));
        if (!fresh || !pixels) {
            state.SkipWithError("cannot decode the test photograph");
            return;
        }
        t0 = Clock::now();
        fillDepthMap(scene.model, scene.camera, info.imageWidth, info.imageHeight, params, 0, work);
        map.push_back(seconds(t0));
        t0 = Clock::now();
        settleVisibility(scene.model, params, 0, work);
        settle.push_back(seconds(t0));
        t0 = Clock::now();
        ReprojectImage image{pixels, info.imageWidth, info.imageHeight};
        ReprojectOutcome out = classifyVertices(scene.model, scene.camera, image, params,
                                                RecolorProjectable, nullptr, work);
        classify.push_back(seconds(t0));
        state.counters["seen"] = out.seenCount;
        work.images.release();  // as before: the photograph decoded into fresh memory
        t0 = Clock::now();
        reprojectCamera(nvm, scene.model, params, nvm.cameras[0], RecolorProjectable, nullptr,
                        work);
        previousWhole.push_back(seconds(t0));
        t0 = Clock::now();
        reprojectCamera(nvm, scene.model, params, nvm.cameras[0], RecolorProjectable, nullptr,
                        work);
        whole.push_back(seconds(t0));
    }
    state.counters["previous_camera_s"] = median(previousWhole);
    state.counters["whole_camera_s"] = median(whole);
    state.counters["camera_ratio"] = median(whole) / median(previousWhole);
    state.counters["fresh_decode_s"] = median(freshDecode);
    state.counters["decode_s"] = median(decode);
    state.counters["depthmap_s"] = median(map);
    state.counters["settle_s"] = median(settle);
    state.counters["classify_s"] = median(classify);
    state.counters["total_s"] = median(decode) + median(map) + median(settle) + median(classify);
}
BENCHMARK(BM_OneCamera)->Unit(benchmark::kMillisecond)->Iterations(5);

// 200 cameras on a row in front of a 500,000-triangle wall, all with the same
// 1600 x 1200 photograph, and a selected patch in the middle of the wall.
struct DenseScene {
    WallScene wall{501};
    std::string photo = writeTestJpeg(1600, 1200, "velmo-bench-dense.jpg");

    DenseScene() {
        velModel& m = wall.model;
        m.nvm = std::make_unique<NvmData>(&m, nullptr);
        NvmData& nvm = *m.nvm;
        const std::string dir = photo.substr(0, photo.rfind('/'));
        nvm.directory = dir;
        for (unsigned i = 0; i < 200; ++i) {
            NvmCamera c;
            c.owner = &nvm;
            c.index = i;
            c.fileName = photo.substr(photo.rfind('/') + 1);
            c.focal = 1200;
            c.centre[0] = -1.0f + 0.01f * float(i);
            for (int k = 0; k < 4; ++k) c.rotation[5 * k] = c.inverseRotation[5 * k] = 1;
            nvm.cameras.push_back(c);
            nvm.cameraOrder.push_back(i);
        }
        nvm.count = 200;
        for (uint32_t i = 0; i < m.vertexCount; ++i)
            if (std::fabs(m.vertices[i].x) < 0.5f && std::fabs(m.vertices[i].y) < 0.5f)
                m.vertexFlags[i] = kVertexSelected;
    }
    // A fresh session: no photograph's size known yet.
    std::string search(unsigned threads, std::vector<std::string>& log) {
        for (NvmCamera& c : wall.model.nvm->cameras) c.width = c.height = 0;
        resetLog();
        setLogLevel(2);
        std::string out;
        searchDense(wall.model, wall.model.nvm.get(), ReprojectionParams{}, false, true, out,
                    threads);
        log.clear();
        for (uint32_t i = 0; i < heldLines(); ++i) log.push_back(heldLine(i));
        return out;
    }
};

void BM_DenseSearch(benchmark::State& state) {
    static DenseScene scene;
    std::vector<double> one, two;
    std::vector<std::string> logOne, logTwo;
    bool same = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string a = scene.search(1, logOne);
        one.push_back(seconds(t0));
        t0 = Clock::now();
        std::string b = scene.search(2, logTwo);
        two.push_back(seconds(t0));
        same = same && a == b && logOne == logTwo;
    }
    if (!same) state.SkipWithError("two threads gave other results or log lines than one");
    state.counters["one_thread_s"] = median(one);
    state.counters["two_threads_s"] = median(two);
    state.counters["speedup"] = median(one) / median(two);
    state.counters["log_lines"] = double(logOne.size());
}
BENCHMARK(BM_DenseSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// Makes the demo into dir (with the photograph tool's options); false on failure.
bool makeDemo(const std::string& dir, const std::string& photoOptions) {
    const std::string make = std::string(VELMO_BENCH_SOURCE_DIR) + "/scripts/make-demo '" + dir +
                             "' 0.2 '" + VELMO_BENCH_BINARY_DIR + "/app/velmo-demo-photos' " +
                             photoOptions + " >/dev/null";
    return std::system(make.c_str()) == 0;
}

// One recolouring of the demo in dir, its figures as counters named prefix_...
bool measureDemo(benchmark::State& state, const std::string& dir, const DemoMesh& truth,
                 const std::vector<PinholePose>& poses, bool blend, unsigned flags,
                 const std::string& prefix) {
    velModel model(nullptr);
    const Rgba grey{150, 150, 150, 255};
    model.loadFile((dir + "/cave.off").c_str(), false, &grey);
    model.nvm = std::make_unique<NvmData>(&model, nullptr);
    if (!loadNvm(*model.nvm, (dir + "/cave.nvm").c_str(), 0)) {
        state.SkipWithError(lastError());
        return false;
    }
    ReprojectionParams params;
    params.blend = blend;
    const DemoAccuracy a = measureDemoRecolouring(model, truth, poses, params, flags);
    state.counters[prefix + "_seen"] = double(a.seenByPhotos);
    state.counters[prefix + "_share"] = a.share;
    state.counters[prefix + "_mean_err"] = a.meanError;
    state.counters[prefix + "_p95_err"] = a.p95Error;
    state.counters[prefix + "_hidden"] = double(a.hiddenRecoloured);
    state.counters[prefix + "_s"] = a.seconds;
    return true;
}

void BM_DemoAccuracy(benchmark::State& state) {
    const char* given = std::getenv("VELMO_DEMO_DIR");
    const std::string dir = given ? given : "/tmp/velmo-bench-demo";
    const std::string unequal = dir + "-unequal";
    if (!given && !makeDemo(dir, "")) return state.SkipWithError("make-demo failed");
    if (!makeDemo(unequal, "--gain 0-14:0.7 --gain 15-29:1.3"))
        return state.SkipWithError("make-demo failed");
    DemoMesh truth;
    std::string error;
    if (!readDemoOff(dir + "/cave.off", truth, error)) return state.SkipWithError(error.c_str());
    const auto poses = placeDemoCameras(truth, 96, 10, 720, 1024, 768);
    for (auto _ : state) {
        if (!measureDemo(state, dir, truth, poses, false, 0, "map") ||
            !measureDemo(state, dir, truth, poses, false, NoMap, "nomap") ||
            !measureDemo(state, dir, truth, poses, true, 0, "blend") ||
            !measureDemo(state, unequal, truth, poses, false, 0, "unequal") ||
            !measureDemo(state, unequal, truth, poses, true, 0, "unequal_blend"))
            return;
    }
}
BENCHMARK(BM_DemoAccuracy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
