// "Fit to models" over a large georeferenced scan, against a floor: the bounding box of
// the placed vertices alone, written as a bare loop (what a fit cannot do without). The
// fit adds the plan moments for its broadside heading. Pairs alternate in one run;
// compare medians as ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include "engine/Engine.h"
#include "engine/FitToModels.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

struct Scene {
    NullRenderer renderer;
    Engine engine{&renderer};
    velModel* model = nullptr;

    explicit Scene(uint32_t n) {
        renderer.width = 1280;
        renderer.height = 960;
        renderer.origin = SceneOrigin{500000, 0, 5000000, true, false};
        auto m = std::make_unique<velModel>(&renderer);
        m->resizeBuffers(n, 0);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> along(0.0f, 1000.0f), across(-5.0f, 5.0f);
        for (uint32_t i = 0; i < n; ++i) {
            const float s = along(rng);
            m->vertices[i].x = 0.8f * s + across(rng);
            m->vertices[i].y = across(rng);
            m->vertices[i].z = 0.6f * s + across(rng);
            m->vertexFlags[i] = 0;
        }
        // Index 12 is the x translation in the floor's transform below (a[12 + k] for k = 0), so
        // the placed x range shifts by 250.
        m->affineMatrix[12] = 250.0f;
        m->finishLoad();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty;
        // engine.models owns the model from here on.
        model = m.get();
        engine.models.push_back(std::move(m));
    }
};

Scene& scene() {
    // 1u << 22 is 4,194,304 vertices. The scene is built once, on the first call, and every
    // registration below shares it.
    static Scene s(1u << 22);
    return s;
}

void BM_FitToModels(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        std::string text = fitToModelsText(s.engine, FitHeading::Broadside);
        benchmark::DoNotOptimize(text.data());
    }
    // Counting vertices as items makes the fit and the floor comparable per vertex.
    state.SetItemsProcessed(state.iterations() * s.model->vertexCount);
}

void BM_BoundingBoxFloor(benchmark::State& state) {
    Scene& s = scene();
    const velModel& m = *s.model;
    const float* a = m.affineMatrix;
    for (auto _ : state) {
        // With bounds starting at ±1e300, the first vertex kept sets both ends.
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (uint32_t i = 0; i < m.vertexCount; ++i) {
            if (m.vertexFlags[i] & kVertexDeleted) continue;
            const VertexRecord& v = m.vertices[i];
            for (int k = 0; k < 3; ++k) {
                // The matrix is column-major, with columns at 0, 4 and 8 and the translation at
                // 12. It is widened to double, so large translations keep their precision before
                // the min and max.
                const double w = double{a[k]} * v.x + double{a[4 + k]} * v.y +
                                 double{a[8 + k]} * v.z + a[12 + k];
                lo[k] = std::min(lo[k], w);
                hi[k] = std::max(hi[k], w);
            }
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(state.iterations() * m.vertexCount);
}

}  // namespace

// Registering each benchmark three times, in alternating order, interleaves the pairs within one
// run.
BENCHMARK(BM_FitToModels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundingBoxFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitToModels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundingBoxFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitToModels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundingBoxFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
