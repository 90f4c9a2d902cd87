// Cost of command text through the line editor and executor. The floor is the same
// text through a command thread whose executor does nothing, so the ratios show what
// executing adds to parsing and echoing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/CommandGrammar.h"
#include "cli/velCliThread.h"
#include "engine/EngineWiring.h"
#include "engine/MessageLog.h"
#include "render/NullRenderer.h"

namespace {

struct NoExecutor : cliExecutor {
    void execute(velCliThread&) override {}
};

struct Wired {
    NullRenderer renderer;
    EngineWiring wiring{renderer};
    Engine& engine = wiring.engine;
    Wired() {
        resetLog();
        setLogLevel(1);
    }
};

const char* const kLines[] = {
    "camera advance\n",
    "view fog in camera look left\n",
    "view zoom current in by 1.4\n",
    "bind drag shift right y-axis 2 pan-y\n",
};

void BM_ParseOnly(benchmark::State& state) {
    NoExecutor none;
    velCliThread thread(CommandGrammar, &none, nullptr, 65536);
    const char* line = kLines[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(thread.runText(line));
}
BENCHMARK(BM_ParseOnly)->DenseRange(0, 3);

void BM_ParseAndExecute(benchmark::State& state) {
    Wired w;
    const char* line = kLines[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(w.engine.runText(line));
}
BENCHMARK(BM_ParseAndExecute)->DenseRange(0, 3);

// A script of many lines through `exec`, per line.
void BM_ExecScriptPerLine(benchmark::State& state) {
    char path[] = "/tmp/velmo-bench-script-XXXXXX";
    int fd = mkstemp(path);
    std::FILE* f = fdopen(fd, "w");
    const int lines = 1000;
    for (int i = 0; i < lines; ++i) std::fputs("camera slightly advance\n", f);
    std::fclose(f);
    Wired w;
    std::string command = std::string("exec ") + path + "\n";
    for (auto _ : state) benchmark::DoNotOptimize(w.engine.runText(command.c_str()));
    state.SetItemsProcessed(state.iterations() * lines);
    std::remove(path);
}
BENCHMARK(BM_ExecScriptPerLine);

}  // namespace

BENCHMARK_MAIN();
