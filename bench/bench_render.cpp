// Display-list compile and replay on the software renderer, headless at 1280x960:
// 1 M and 10 M points, a 2 M-triangle mesh, and what each decimation level buys.
// Frame figures are wall-clock (the rasteriser works in threads of its own); the empty
// frame is the floor to read them against. Points are splatted on the processor, as the
// renderer draws them; BM_FullFrameAlternating draws the same full frame of a cloud in
// turn the previous way (display lists replayed by the GL) and splatted, each with a
// renderer and a copy of the cloud of its own, and reports both medians and their ratio.
// On a machine with more work than cores the wall-clock figures hold the time the frame
// waited for a core; the _cpu_ms figures (processor time of the whole process, helper
// and GL threads included, during the frame) leave that out: on an idle machine a frame
// takes at least its processor time divided by the cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/GlHeaders.h"
#include "render/velRenderer_Headless.h"

namespace {

constexpr unsigned kWidth = 1280, kHeight = 960;
constexpr float kExtent = 100.0f;  // clouds and meshes span -100..100 in x and z

std::unique_ptr<velRenderer_Headless> makeRenderer(bool splat) {
    auto made = velRenderer_Headless::create(kWidth, kHeight);
    if (!made) {
        std::fprintf(stderr, "bench_render: no offscreen OpenGL: %s\n", lastError());
        std::exit(1);
    }
    made->viewMode = ViewPlan;
    made->views[ViewPlan].zoom = kExtent;
    made->splatPoints = splat;
    // The frame benchmarks measure the lists; BM_EyeDome adds the pass itself.
    made->eyeDome = {true, false};
    return made;
}

velRenderer_Headless& renderer() {
    static std::unique_ptr<velRenderer_Headless> r = makeRenderer(true);
    r->ensureContext();
    return *r;
}

// The previous path: points in display lists, replayed by the GL.
velRenderer_Headless& glRenderer() {
    static std::unique_ptr<velRenderer_Headless> r = makeRenderer(false);
    r->ensureContext();
    return *r;
}

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

float unit(uint32_t& state) { return static_cast<float>(nextRandom(state)) / 16777216.0f; }

// A cloud of points scattered over the view, coloured by position.
std::unique_ptr<velModel> makeCloud(uint32_t count, velRenderer_Headless& r = renderer()) {
    auto m = std::make_unique<velModel>(&r);
    m->setFileName("cloud.off", false);
    m->freeData();
    m->resizeBuffers(count, 0);
    uint32_t state = 12345;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = (unit(state) * 2 - 1) * kExtent * 0.75f;
        const float z = (unit(state) * 2 - 1) * kExtent;
        const auto shade = static_cast<uint8_t>(64 + (i & 127));
        m->vertices[i] = {
            x, -unit(state), z, 0, 1, 0, shade, static_cast<uint8_t>(255 - shade), 128, 0};
        m->vertexFlags[i] = 0;
    }
    m->flags |= ShowPoints;
    return m;
}

// A grid mesh of side x side quads (two triangles each) covering the view.
std::unique_ptr<velModel> makeMesh(uint32_t side) {
    auto m = std::make_unique<velModel>(&renderer());
    m->setFileName("mesh.off", false);
    m->freeData();
    const uint32_t n = side + 1;
    m->resizeBuffers(n * n, 2 * side * side);
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            const float x =
                (static_cast<float>(j) / static_cast<float>(side) * 2 - 1) * kExtent * 0.75f;
            const float z = (static_cast<float>(i) / static_cast<float>(side) * 2 - 1) * kExtent;
            m->vertices[j * n + i] = {
                x, -1, z, 0, 1, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(j), 90, 0};
            m->vertexFlags[j * n + i] = 0;
        }
    }
    uint32_t f = 0;
    for (uint32_t j = 0; j < side; ++j) {
        for (uint32_t i = 0; i < side; ++i) {
            const uint32_t a = j * n + i;
            m->faces[f++] = {a, a + 1, a + n};
            m->faces[f++] = {a + 1, a + n + 1, a + n};
        }
    }
    return m;
}

// Models are built once per size and kept: building 10 M points costs seconds.
std::vector<std::unique_ptr<velModel>>& scene(int kind, int64_t size) {
    static std::map<std::pair<int, int64_t>, std::vector<std::unique_ptr<velModel>>> scenes;
    auto& s = scenes[{kind, size}];
    if (s.empty()) {
        s.push_back(kind == 0 ? makeCloud(static_cast<uint32_t>(size))
                              : makeMesh(static_cast<uint32_t>(size)));
        s[0]->finishLoad();
    }
    return s;
}

void setRate(velModel& m, uint32_t rate) {
    if (m.decimationRate == rate && m.displayList != nullptr) return;
    m.decimationRate = rate;
    renderer().modelChanged(&m);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void frame(std::vector<std::unique_ptr<velModel>>& models) {
    renderer().drawFrame(models);
    glFinish();
}

void BM_EmptyFrame(benchmark::State& state) {
    std::vector<std::unique_ptr<velModel>> none;
    renderer();
    for (auto _ : state) frame(none);
}
BENCHMARK(BM_EmptyFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CompilePoints(benchmark::State& state) {
    auto& s = scene(0, state.range(0));
    for (auto _ : state) {
        renderer().modelChanged(s[0].get());
        glFinish();
    }
    state.counters["points"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CompilePoints)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_CompileTriangles(benchmark::State& state) {
    auto& s = scene(1, state.range(0));
    for (auto _ : state) {
        renderer().modelChanged(s[0].get());
        glFinish();
    }
    state.counters["triangles"] =
        2.0 * static_cast<double>(state.range(0)) * static_cast<double>(state.range(0));
}
BENCHMARK(BM_CompileTriangles)
    ->Arg(1024)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Frame time of a cloud at each decimation level (0 and 1 draw everything).
void BM_FramePoints(benchmark::State& state) {
    auto& s = scene(0, state.range(0));
    setRate(*s[0], static_cast<uint32_t>(state.range(1)));
    frame(s);
    for (auto _ : state) frame(s);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramePoints)
    ->ArgsProduct({{1 << 20}, {0, 2, 3, 4}})
    ->ArgsProduct({{10 << 20}, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_FrameTriangles(benchmark::State& state) {
    auto& s = scene(1, state.range(0));
    setRate(*s[0], static_cast<uint32_t>(state.range(1)));
    frame(s);
    for (auto _ : state) frame(s);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameTriangles)
    ->ArgsProduct({{1024}, {0, 2, 3, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// A full frame of the same cloud drawn the previous way and splatted, in turn.
void BM_FullFrameAlternating(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    std::vector<std::unique_ptr<velModel>> listed, splatted;
    listed.push_back(makeCloud(count, glRenderer()));
    listed[0]->finishLoad();
    splatted.push_back(makeCloud(count, renderer()));
    splatted[0]->finishLoad();
    std::vector<double> gl, splat, glCpu, splatCpu;
    auto timedFrame = [](velRenderer_Headless& r, std::vector<std::unique_ptr<velModel>>& m,
                         std::vector<double>& cpu) {
        r.ensureContext();
        const double c0 = processCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        r.drawFrame(m);
        glFinish();
        cpu.push_back(processCpuMs() - c0);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
            .count();
    };
    timedFrame(glRenderer(), listed, glCpu);  // compiles the lists
    timedFrame(renderer(), splatted, splatCpu);
    glCpu.clear();
    splatCpu.clear();
    for (auto _ : state) {
        gl.push_back(timedFrame(glRenderer(), listed, glCpu));
        splat.push_back(timedFrame(renderer(), splatted, splatCpu));
    }
    state.counters["gl_ms"] = median(gl);
    state.counters["splat_ms"] = median(splat);
    state.counters["splat/gl"] = median(splat) / median(gl);
    state.counters["gl_cpu_ms"] = median(glCpu);
    state.counters["splat_cpu_ms"] = median(splatCpu);
    listed.clear();
    splatted.clear();
}
BENCHMARK(BM_FullFrameAlternating)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The eye-dome pass on a 1 M point cloud without colours, in the perspective view, at
// rest: frames with the pass and without it, alternated in one run, and their median
// ratio. `pass_share` is the pass's cost as a share of the frame without it.
void BM_EyeDome(benchmark::State& state) {
    auto& s = scene(0, 1 << 20);
    velModel& cloud = *s[0];
    cloud.flags &= ~static_cast<uint32_t>(HasColors);
    setRate(cloud, 0);
    velRenderer_Headless& r = renderer();
    const int oldMode = r.viewMode;
    r.viewMode = ViewCaver;
    r.x = -kExtent * 1.5f;
    r.y = kExtent * 0.5f;
    r.yaw = 0.0f;
    r.pitch = -0.4f;
    std::vector<double> off, on;
    for (auto _ : state) {
        for (bool shaded : {false, true}) {
            r.eyeDome = {true, shaded};
            const auto start = std::chrono::steady_clock::now();
            frame(s);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            (shaded ? on : off).push_back(took.count());
        }
    }
    r.eyeDome = {};
    r.viewMode = oldMode;
    r.x = r.y = r.yaw = r.pitch = 0.0f;
    const double offMs = median(off), onMs = median(on);
    state.counters["off_ms"] = offMs;
    state.counters["on_ms"] = onMs;
    state.counters["pass_share"] = (onMs - offMs) / offMs;
}
BENCHMARK(BM_EyeDome)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
