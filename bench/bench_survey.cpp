// Surveys made with Survex's cavern from generated data: loading 5,000 stations with
// and without cross-sections (the difference is what the passage walls cost), building
// the walls of those 5,000 cross-sections alone and compiling their drawing list, and
// listing 30,000 stations by survey for the tree against a floor that only copies and
// byte-sorts the names. Loads and floors are registered side by side; run with
// --benchmark_repetitions and --benchmark_enable_random_interleaving for stable ratios.
//
// The .svx and .3d files go to $VELMO_SURVEY_BENCH_DIR, or /tmp/velmo-survey-bench,
// unless they are there already. cavern must be installed (Debian package survex).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "engine/StationTree.h"
#include "model/PassageWalls.h"
#include "model/velModel.h"
#include "render/GlHeaders.h"
#include "render/NullRenderer.h"
#include "render/PassageWallsGL.h"
#include "render/velRenderer_Headless.h"

namespace {

namespace fs = std::filesystem;

fs::path benchDir() {
    const char* dir = std::getenv("VELMO_SURVEY_BENCH_DIR");
    fs::path p = dir && *dir ? dir : "/tmp/velmo-survey-bench";
    fs::create_directories(p);
    return p;
}

// A small deterministic generator, so that every run measures the same survey.
struct Lcg {
    uint32_t state = 12345;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24);
    }
};

// `groups` top-level surveys of `subs` surveys of `stations` stations each, chained by
// equates into one winding cave; with passage readings at every station when `lrud`.
void writeSvx(const fs::path& path, int groups, int subs, int stations, bool lrud) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) std::abort();
    Lcg random;
    double bearing = 0;
    std::fprintf(f, "*begin cave\n*fix g0.s0.0 400000 300000 500\n");
    for (int g = 0; g < groups; ++g) {
        std::fprintf(f, "*begin g%d\n", g);
        for (int s = 0; s < subs; ++s) {
            std::fprintf(f, "*begin s%d\n*data normal from to tape compass clino\n", s);
            for (int i = 0; i + 1 < stations; ++i) {
                bearing += (random.next() - 0.5) * 60;
                std::fprintf(f, "%d %d %.2f %.1f %.1f\n", i, i + 1, 3 + 4 * random.next(),
                             bearing - 360 * std::floor(bearing / 360), (random.next() - 0.5) * 30);
            }
            if (lrud) {
                std::fprintf(f, "*data passage station left right up down\n");
                for (int i = 0; i < stations; ++i)
                    std::fprintf(f, "%d %.2f %.2f %.2f %.2f\n", i, 0.5 + 3 * random.next(),
                                 0.5 + 3 * random.next(), 0.5 + 2 * random.next(),
                                 0.2 + random.next());
            }
            std::fprintf(f, "*end s%d\n", s);
            if (s + 1 < subs) std::fprintf(f, "*equate s%d.%d s%d.0\n", s, stations - 1, s + 1);
        }
        std::fprintf(f, "*end g%d\n", g);
        if (g + 1 < groups)
            std::fprintf(f, "*equate g%d.s%d.%d g%d.s0.0\n", g, subs - 1, stations - 1, g + 1);
    }
    std::fprintf(f, "*end cave\n");
    std::fclose(f);
}

std::string survey(const std::string& name, int groups, int subs, int stations, bool lrud) {
    const fs::path out = benchDir() / (name + ".3d");
    if (fs::exists(out)) return out.string();
    const fs::path svx = benchDir() / (name + ".svx");
    writeSvx(svx, groups, subs, stations, lrud);
    const std::string cmd =
        "cavern -s -q -q -o '" + out.string() + "' '" + svx.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(out)) {
        std::fprintf(stderr, "bench_survey: cavern failed on %s\n", svx.c_str());
        std::abort();
    }
    return out.string();
}

// 50 passages of 100 cross-sections.
const std::string& wallsFile() {
    static const std::string f = survey("walls5000", 1, 50, 100, true);
    return f;
}
const std::string& plainFile() {
    static const std::string f = survey("plain5000", 1, 50, 100, false);
    return f;
}
// 10 surveys of 30 surveys of 100 stations.
const std::string& treeFile() {
    static const std::string f = survey("tree30000", 10, 30, 100, false);
    return f;
}

void BM_LoadSurvey(benchmark::State& state) {
    const std::string& file = state.range(0) ? wallsFile() : plainFile();
    NullRenderer renderer;
    size_t sections = 0;
    for (auto _ : state) {
        velModel model(&renderer);
        if (!model.loadFile(file.c_str(), false, nullptr)) state.SkipWithError(lastError());
        sections = model.passageWalls.sections.size();
        benchmark::DoNotOptimize(model.passageWalls.mesh.data());
    }
    state.counters["sections"] = double(sections);
    state.SetLabel(state.range(0) ? "with cross-sections" : "floor: the same legs, no sections");
}
BENCHMARK(BM_LoadSurvey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildWalls(benchmark::State& state) {
    NullRenderer renderer;
    velModel model(&renderer);
    model.loadFile(wallsFile().c_str(), false, nullptr);
    for (auto _ : state) {
        buildPassageWalls(model.passageWalls);
        benchmark::DoNotOptimize(model.passageWalls.mesh.data());
    }
    state.counters["sections"] = double(model.passageWalls.sections.size());
    state.counters["triangles"] = double(model.passageWalls.mesh.size() / 3);
}
BENCHMARK(BM_BuildWalls)->Unit(benchmark::kMillisecond);

// The first frame's extra cost: compiling the walls' drawing list and drawing it.
void BM_CompileWallList(benchmark::State& state) {
    auto renderer = velRenderer_Headless::create(640, 480);
    if (!renderer) {
        state.SkipWithError("no offscreen OpenGL");
        return;
    }
    velModel model(renderer.get());
    model.loadFile(wallsFile().c_str(), false, nullptr);
    for (auto _ : state) {
        WallLists lists;
        lists.draw(model);
        glFinish();
        lists.release(&model, true);
    }
}
BENCHMARK(BM_CompileWallList)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::map<std::string, velGenericPoint>& treeStations() {
    static const auto points = [] {
        NullRenderer renderer;
        velModel model(&renderer);
        model.loadFile(treeFile().c_str(), false, nullptr);
        return model.savedPoints;
    }();
    return points;
}

void BM_StationRows(benchmark::State& state) {
    const auto& points = treeStations();
    size_t rows = 0;
    for (auto _ : state) rows = stationRows(points, '.').size();
    state.counters["stations"] = double(points.size());
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_StationRows)->Unit(benchmark::kMillisecond);

void BM_StationRowsFloor(benchmark::State& state) {
    const auto& points = treeStations();
    for (auto _ : state) {
        std::vector<std::string> names;
        names.reserve(points.size());
        for (const auto& [name, p] : points) names.push_back(name);
        std::sort(names.begin(), names.end(), std::greater<>());
        benchmark::DoNotOptimize(names.data());
    }
    state.SetLabel("floor: copy the names and sort them by bytes");
}
BENCHMARK(BM_StationRowsFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
