// What station names cost a frame on the software renderer, headless at 1280x960, on a
// generated survey of 30,000 stations: a main passage of 300 stations with 99 side
// passages of 300, splays (to anonymous stations) at every fourth station, three side
// passages on the surface and three marked as duplicates, fixed in a national grid about
// 400 km from its origin. The .svx is written at start-up and turned into a .3d by
// Survex's cavern (package survex), as a surveyor's own survey would be.
//
// BM_NamesAlternating draws, on every iteration and in turn, the frame without names and
// the frame with them, in two views: the whole survey in plan (every station projected,
// a few hundred names drawn) and a close plan of its middle (fewer stations in view,
// more names). Counters: medians of the wall-clock frame times (_ms) and of the CPU time
// of all threads, the rasteriser's included (_cpu_ms: on a busy machine the fairer
// figure), the ratios with names to without, and how many names the last frame drew.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/ModelDisplay.h"
#include "model/velModel.h"
#include "render/GlHeaders.h"
#include "render/velRenderer_Headless.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kWidth = 1280, kHeight = 960;
constexpr int kPassages = 100, kStationsPerPassage = 300;

velRenderer_Headless& renderer() {
    static std::unique_ptr<velRenderer_Headless> r = [] {
        auto made = velRenderer_Headless::create(kWidth, kHeight);
        if (!made) {
            std::fprintf(stderr, "bench_labels: no offscreen OpenGL: %s\n", lastError());
            std::exit(1);
        }
        made->viewMode = ViewPlan;
        return made;
    }();
    return *r;
}

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

double uniform(uint32_t& state, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(nextRandom(state)) / 16777216.0;
}

// One passage: legs from station 0 on, wandering about a heading, with splays.
void writePassage(std::ofstream& out, int index, double heading, uint32_t& state) {
    out << "*begin p" << index << "\n";
    if (index >= 1 && index <= 3) out << "*flags surface\n";
    if (index >= 10 && index <= 12) out << "*flags duplicate\n";
    for (int i = 0; i + 1 < kStationsPerPassage; ++i) {
        heading += uniform(state, -25, 25);
        char leg[128];
        std::snprintf(leg, sizeof leg, "%d %d %.2f %05.1f %+.1f\n", i, i + 1, uniform(state, 3, 8),
                      std::fmod(heading + 720.0, 360.0), uniform(state, -12, 12));
        out << leg;
        if (i % 4 != 0) continue;
        for (double side : {-90.0, 90.0}) {
            std::snprintf(leg, sizeof leg, "%d . %.2f %05.1f 0\n", i, uniform(state, 0.5, 3),
                          std::fmod(heading + side + 720.0, 360.0));
            out << leg;
        }
    }
    out << "*end p" << index << "\n";
}

// Writes the survey and runs cavern; returns the .3d's path, or "" (said on stderr).
std::string makeSurvey() {
    const fs::path dir =
        fs::temp_directory_path() / ("velmo_bench_labels_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path svx = dir / "big.svx", out = dir / "big.3d";
    {
        std::ofstream f(svx);
        f << "*begin big\n*fix p0.0 398000 473000 400\n";
        uint32_t state = 2024;
        for (int p = 0; p < kPassages; ++p) {
            // The main passage runs east; side passages leave it to the north and south.
            const double heading = p == 0 ? 90.0 : (p % 2 ? 0.0 : 180.0);
            writePassage(f, p, heading, state);
            if (p > 0) f << "*equate p0." << (p * 3) << " p" << p << ".0\n";
        }
        f << "*end big\n";
    }
    const std::string cmd =
        "cavern -s -q -q -o '" + out.string() + "' '" + svx.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(out)) {
        std::fprintf(stderr, "bench_labels: cavern failed (is the survex package installed?)\n");
        return "";
    }
    return out.string();
}

std::vector<std::unique_ptr<velModel>>& scene() {
    static std::vector<std::unique_ptr<velModel>> models;
    if (models.empty()) {
        const std::string file = makeSurvey();
        if (file.empty()) std::exit(1);
        auto m = std::make_unique<velModel>(&renderer());
        if (!m->loadFile(file.c_str(), false, nullptr)) {
            std::fprintf(stderr, "bench_labels: cannot load %s: %s\n", file.c_str(), lastError());
            std::exit(1);
        }
        fs::remove_all(fs::path(file).parent_path());
        models.push_back(std::move(m));
    }
    return models;
}

// The middle of the stored vertices and the half extent of their plan.
void frameWholeSurvey(const velModel& m, float& x, float& z, float& half) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        const float p[3] = {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    x = 0.5f * (lo[0] + hi[0]);
    z = 0.5f * (lo[2] + hi[2]);
    half = 0.55f * std::max(hi[0] - lo[0], (hi[2] - lo[2]) * kHeight / kWidth);
    renderer().y = 0.5f * (lo[1] + hi[1]);
    renderer().views[ViewPlan].clip = hi[1] - lo[1] + 10.0f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Spent {
    std::vector<double> wall, cpu;  // cpu: of every thread, the rasteriser's included
};

void timedFrame(std::vector<std::unique_ptr<velModel>>& models, Spent* spent = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = processSeconds();
    renderer().drawFrame(models);
    glFinish();
    if (!spent) return;
    spent->wall.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    spent->cpu.push_back(processSeconds() - c0);
}

// range(0): 0 the whole survey, 1 a close view of its middle (a tenth of the width).
void BM_NamesAlternating(benchmark::State& state) {
    auto& models = scene();
    velModel& m = *models[0];
    float x, z, half;
    frameWholeSurvey(m, x, z, half);
    renderer().x = x;
    renderer().z = z;
    renderer().views[ViewPlan].zoom = state.range(0) == 0 ? half : half / 10;
    // Untimed: the list, the glyph atlas and its texture are made once.
    showLabels(m, true);
    timedFrame(models);
    Spent without, with;
    size_t names = 0;
    for (auto _ : state) {
        showLabels(m, false);
        timedFrame(models, &without);
        showLabels(m, true);
        timedFrame(models, &with);
        names = renderer().stationLabels().drawnCount();
    }
    state.counters["without_ms"] = median(without.wall) * 1e3;
    state.counters["with_ms"] = median(with.wall) * 1e3;
    state.counters["ratio"] = median(with.wall) / median(without.wall);
    state.counters["without_cpu_ms"] = median(without.cpu) * 1e3;
    state.counters["with_cpu_ms"] = median(with.cpu) * 1e3;
    state.counters["ratio_cpu"] = median(with.cpu) / median(without.cpu);
    state.counters["names"] = static_cast<double>(names);
    state.counters["stations"] = static_cast<double>(m.stations.size());
    state.counters["legs"] = static_cast<double>(m.faceCount);
}
BENCHMARK(BM_NamesAlternating)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
