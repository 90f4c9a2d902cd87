// The sphere selection drag (mark-points) over a large point cloud, against a floor: the
// same squared-distance test and flag update written as a bare loop. Pairs alternate in
// one run; compare medians as ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/Engine.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

// Holds one engine with a single point-cloud model and no faces, seen in the cross-section view of
// a 1280 x 960 renderer.
struct Scene {
    NullRenderer renderer;
    Engine engine{&renderer};
    velModel* model = nullptr;

    explicit Scene(uint32_t n) {
        renderer.width = 1280;
        renderer.height = 960;
        renderer.viewMode = ViewXsect;
        renderer.views[ViewXsect].zoom = 50;
        auto m = std::make_unique<velModel>(&renderer);
        m->resizeBuffers(n, 0);
        // The fixed seed 11 makes every run measure the same cloud, uniform in a cube 100 units
        // across and centred on the origin.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-50.0f, 50.0f);
        for (uint32_t i = 0; i < n; ++i) {
            m->vertices[i].x = u(rng);
            m->vertices[i].y = u(rng);
            m->vertices[i].z = u(rng);
            m->vertexFlags[i] = 0;
        }
        // Identity modelview matrix: k % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of the
        // 4 x 4 matrix.
        for (int k = 0; k < 16; ++k) m->modelviewMatrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
        model = m.get();
        engine.models.push_back(std::move(m));
    }
};

// Built once, on the first call, with 2^20 = 1,048,576 points, and shared by both benchmarks, so
// setup falls outside the timed loops.
Scene& scene() {
    static Scene s(1u << 20);
    return s;
}

void BM_MarkPoints(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // A 10 m radius sphere at the view centre.
        s.engine.screenDragAction(8, 1.0f, 640, 480, 640 + 64, 480);
        benchmark::DoNotOptimize(s.model->vertexFlags[0]);
    }
    state.SetItemsProcessed(state.iterations() * s.model->vertexCount);
}

void BM_MarkPointsFloor(benchmark::State& state) {
    Scene& s = scene();
    velModel& m = *s.model;
    const float r2 = 10.0f * 10.0f;
    for (auto _ : state) {
        // Clears bit 0 of every flag first, so each iteration starts with no point marked.
        for (uint32_t i = 0; i < m.vertexCount; ++i) m.vertexFlags[i] &= static_cast<uint8_t>(~1u);
        int count = 0;
        for (uint32_t i = 0; i < m.vertexCount; ++i) {
            const VertexRecord& v = m.vertices[i];
            // Sphere of radius 10 about the origin; >= keeps points lying exactly on its surface.
            if (r2 >= v.x * v.x + v.y * v.y + v.z * v.z) {
                m.vertexFlags[i] |= 1;
                ++count;
            }
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * m.vertexCount);
}

}  // namespace

// Three registrations of each name give three results apiece in one run.
BENCHMARK(BM_MarkPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPointsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPointsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPointsFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
