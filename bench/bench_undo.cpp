// Undo of large deletions: 50 deletions of a random half of a 10 M point model, each
// followed by `undo`, against the deletions alone, alternated in one run (compare the
// medians: the undo's cost is the difference). Each deletion starts from the same marks,
// set outside the timing. The deletions alone keep their 50 steps: the counter
// journal_B_per_changed is the edit journal's memory for them per changed vertex.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/EditJournal.h"
#include "engine/EngineWiring.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

constexpr uint32_t kVertices = 10'000'000;

struct Scene {
    NullRenderer renderer;
    EngineWiring wiring{renderer};
    Engine& engine = wiring.engine;
    velModel* model = nullptr;
    std::vector<uint8_t> marks;  // about half the vertices selected, none deleted
    uint64_t selected = 0;

    Scene() {
        resetLog();
        setLogLevel(0);
        auto m = std::make_unique<velModel>(&renderer);
        m->resizeBuffers(kVertices, 0);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> at(0.0f, 100.0f);
        marks.resize(kVertices);
        for (uint32_t i = 0; i < kVertices; ++i) {
            m->vertices[i] = VertexRecord{at(rng), at(rng), at(rng), 0, 0, 1, 200, 200, 200, 0};
            marks[i] = (rng() & 1) ? kVertexSelected : 0;
            selected += marks[i];
        }
        std::memcpy(m->vertexFlags, marks.data(), kVertices);
        m->finishLoad();
        model = m.get();
        engine.models.push_back(std::move(m));
    }
    void reset() { std::memcpy(model->vertexFlags, marks.data(), kVertices); }
    // Empties the history, so that each benchmark measures its own steps.
    void forget() { engine.runText("set undo-memory 0\nset undo-memory 256\n"); }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_DeleteHalf(benchmark::State& state) {
    Scene& s = scene();
    s.forget();
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        s.engine.runText("model 0 selection delete\n");
    }
    const EditJournal& j = *s.engine.journal;
    state.counters["steps"] = double(j.undoCount());
    state.counters["journal_B_per_changed"] =
        double(j.memoryUsed()) / (double(j.undoCount()) * double(s.selected));
}

void BM_DeleteHalfThenUndo(benchmark::State& state) {
    Scene& s = scene();
    s.forget();
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        s.engine.runText("model 0 selection delete\nundo\n");
    }
    state.counters["undone_left"] = double(s.engine.journal->redoCount());
}

}  // namespace

BENCHMARK(BM_DeleteHalf)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalfThenUndo)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalf)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalfThenUndo)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalf)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalfThenUndo)->Iterations(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
