// Cost of running command text through the command thread, against the floor of
// merely copying the same bytes into a capture-sized buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandGrammar.h"
#include "cli/velCliThread.h"

namespace {

struct CountingExecutor : cliExecutor {
    unsigned tokens = 0;
    void execute(velCliThread& thread) override {
        for (unsigned i = 0; i < thread.tokenCount; ++i)
            tokens += thread.tokenText(thread.tokens[i].id, nullptr) != nullptr;
        tokens += thread.tokenCount;
    }
};

// A mix of the lines the GUI sends: key holds, menu commands, model operations.
const char* const kScript =
    "camera advance\n"
    "camera slightly look left\n"
    "view switch fourview\n"
    "view zoom current in by 1.1\n"
    "model 0 nvm camera next set-active\n"
    "model 0 selection grow by 0.25\n"
    "model 1 transform translate 1.5 -2 3.25\n"
    "camera capture shots/frame 0001.png\n";

void BM_CopyFloor(benchmark::State& state) {
    std::string text = kScript;
    std::vector<char> sink(65536);
    for (auto _ : state) {
        std::memcpy(sink.data(), text.data(), text.size());
        benchmark::DoNotOptimize(sink.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CopyFloor);

void BM_RunScriptLines(benchmark::State& state) {
    CountingExecutor executor;
    velCliThread thread(CommandGrammar, &executor, nullptr, 65536);
    size_t length = std::strlen(kScript);
    for (auto _ : state) {
        thread.runText(kScript);
        benchmark::DoNotOptimize(executor.tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}
BENCHMARK(BM_RunScriptLines);

// Help on the root list: the largest listing, written through the capture.
void BM_RootHelpListing(benchmark::State& state) {
    velCliThread thread(CommandGrammar, nullptr, nullptr, 65536);
    thread.clearAfterHelp = true;
    for (auto _ : state) benchmark::DoNotOptimize(thread.runText("?"));
}
BENCHMARK(BM_RootHelpListing);

// The longest line the editor holds, parsed and executed.
void BM_LongestLine(benchmark::State& state) {
    CountingExecutor executor;
    velCliThread thread(CommandGrammar, &executor, nullptr, 65536);
    std::string line = "camera";
    while (line.size() + 9 < 2046) line += " slightly";
    line += "\n";
    for (auto _ : state) thread.runText(line.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}
BENCHMARK(BM_LongestLine);

}  // namespace

BENCHMARK_MAIN();
