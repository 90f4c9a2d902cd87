// Loads one model file the way the program does and prints the seconds the load took,
// the vertex and face counts, and how far the peak resident set grew. For
// scripts/bench-off, which times other OFF readers on the same files.
//   off_load_time FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/ProcStatus.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: off_load_time FILE\n");
        return 2;
    }
    NullRenderer renderer;
    velModel model(&renderer);
    const long baseline = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = model.loadFile(argv[1], false, nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!loaded) {
        std::fprintf(stderr, "off_load_time: %s\n", lastError());
        return 1;
    }
    std::printf("%.6f %u %u %.1f\n", seconds, model.vertexCount, model.faceCount,
                static_cast<double>(statusKb("VmHWM") - baseline) / 1024.0);
    std::fflush(stdout);
    std::_Exit(0);  // freeing the arrays is no part of the load
}
