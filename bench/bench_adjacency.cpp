// Mesh topology on grid meshes of about 1 M and 10 M faces held in memory: building the
// adjacency list (counting pass by `from` and per-vertex sorts) against std::sort of
// the same 6 x faceCount entries, geodesic growth over about a tenth of the mesh, and
// popping one component of that size. Peak resident memory is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "model/Adjacency.h"
#include "model/Selection.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

struct GridMesh {
    NullRenderer renderer;
    velModel model{&renderer};
    unsigned side;
};

// side x side unit squares, two triangles each, in the plane y = 0.
std::unique_ptr<GridMesh> makeGrid(unsigned side) {
    auto g = std::make_unique<GridMesh>();
    g->side = side;
    const uint32_t row = side + 1;
    g->model.resizeBuffers(row * row, 2u * side * side);
    for (uint32_t j = 0; j < row; ++j)
        for (uint32_t i = 0; i < row; ++i) {
            VertexRecord& v = g->model.vertices[j * row + i];
            v.x = float(i);
            v.z = float(j);
        }
    FaceRecord* f = g->model.faces;
    for (uint32_t j = 0; j < side; ++j)
        for (uint32_t i = 0; i < side; ++i) {
            const uint32_t a = j * row + i;
            *f++ = {a, a + 1, a + row};
            *f++ = {a + 1, a + row + 1, a + row};
        }
    g->model.finishLoad();
    return g;
}

unsigned sideFor(int64_t faces) { return unsigned(std::lround(std::sqrt(double(faces) / 2.0))); }

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Radius whose disc covers about a tenth of the grid's area.
float tenthRadius(unsigned side) { return float(std::sqrt(0.1 * double(side) * side / M_PI)); }

void selectCentre(GridMesh& g) {
    std::memset(g.model.vertexFlags, 0, g.model.vertexCount);
    const uint32_t row = g.side + 1, mid = g.side / 2;
    g.model.vertexFlags[mid * row + mid] = kVertexSelected;
}

// Rebuilds into the buffers of the first build, as the std::sort run reuses its vector.
void BM_BuildAdjacency(benchmark::State& state) {
    auto g = makeGrid(sideFor(state.range(0)));
    buildAdjacency(g->model);
    for (auto _ : state) {
        buildAdjacency(g->model);
        benchmark::DoNotOptimize(g->model.edges);
    }
    state.counters["faces"] = double(g->model.faceCount);
    state.counters["list_MB"] =
        double(uint64_t(g->model.edgeCount) * 8 + uint64_t(g->model.vertexCount) * 8) / 1048576.0;
    state.counters["peak_rss_MB"] = peakRssMb();
}

// A first build after a load: the buffers are allocated and touched for the first time.
void BM_BuildAdjacencyFresh(benchmark::State& state) {
    auto g = makeGrid(sideFor(state.range(0)));
    for (auto _ : state) {
        g->model.releaseAdjacency();
        buildAdjacency(g->model);
        benchmark::DoNotOptimize(g->model.edges);
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}

// The same entries, appended in face order and put in order by one std::sort; with
// `fresh` the entry buffer is allocated anew each time, as for a first build.
void sortEntries(benchmark::State& state, bool fresh) {
    auto g = makeGrid(sideFor(state.range(0)));
    const velModel& m = g->model;
    std::unique_ptr<EdgeRecord[]> entries(new EdgeRecord[size_t(m.faceCount) * 6]);
    for (auto _ : state) {
        if (fresh) {
            entries.reset();
            entries.reset(new EdgeRecord[size_t(m.faceCount) * 6]);
        }
        EdgeRecord* e = entries.get();
        for (uint32_t f = 0; f < m.faceCount; ++f) {
            const FaceRecord& t = m.faces[f];
            *e++ = {t.a, t.b};
            *e++ = {t.a, t.c};
            *e++ = {t.b, t.a};
            *e++ = {t.b, t.c};
            *e++ = {t.c, t.a};
            *e++ = {t.c, t.b};
        }
        std::sort(entries.get(), e, [](const EdgeRecord& l, const EdgeRecord& r) {
            return l.from != r.from ? l.from < r.from : l.to < r.to;
        });
        benchmark::DoNotOptimize(entries.get());
    }
    state.counters["faces"] = double(m.faceCount);
    state.counters["peak_rss_MB"] = peakRssMb();
}
void BM_StdSortEntries(benchmark::State& state) { sortEntries(state, false); }
void BM_StdSortEntriesFresh(benchmark::State& state) { sortEntries(state, true); }

void BM_GrowTenth(benchmark::State& state) {
    auto g = makeGrid(sideFor(state.range(0)));
    ensureAdjacency(g->model);
    const float radius = tenthRadius(g->side);
    uint64_t marked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        selectCentre(*g);
        state.ResumeTiming();
        selectionGrow(g->model, radius);
    }
    for (uint32_t i = 0; i < g->model.vertexCount; ++i) marked += g->model.vertexFlags[i] & 1;
    state.counters["marked_share"] = double(marked) / g->model.vertexCount;
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_ComponentTenth(benchmark::State& state) {
    auto g = makeGrid(sideFor(state.range(0)));
    ensureAdjacency(g->model);
    selectCentre(*g);
    selectionGrow(g->model, tenthRadius(g->side));
    std::vector<uint8_t> grown(g->model.vertexFlags, g->model.vertexFlags + g->model.vertexCount);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(g->model.vertexFlags, grown.data(), grown.size());
        state.ResumeTiming();
        selectionComponent(g->model);
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}

}  // namespace

BENCHMARK(BM_BuildAdjacency)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StdSortEntries)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BuildAdjacencyFresh)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StdSortEntriesFresh)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GrowTenth)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentTenth)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
