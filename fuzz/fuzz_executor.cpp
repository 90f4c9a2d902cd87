// Random command text run through the real line editor and executor on an Engine with
// a renderer that draws nothing. Everything a line could do to the world outside is
// redirected before the executor sees it: delays are dropped, and every file name
// (exec, load, save, capture, colours, NVM, depth maps, log files) is replaced by one
// of a few files in a private temporary folder, the working directory of the run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/TokenIds.h"
#include "engine/EngineWiring.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

// Files of the sandbox; a script that runs itself exercises the nesting bound.
const char* const kScript = "script.txt";
const char* const kMesh = "mesh.off";
const char* const kOutput = "output.off";
const char* const kMissing = "missing.off";

char sandboxPath[] = "/tmp/velmo-fuzz-executor-XXXXXX";

void removeSandbox() {
    for (const char* name : {kScript, kMesh, kOutput}) std::remove(name);
    rmdir(sandboxPath);
}

void makeSandbox() {
    if (!mkdtemp(sandboxPath) || chdir(sandboxPath) != 0) std::abort();
    std::atexit(removeSandbox);
    std::FILE* f = std::fopen(kScript, "w");
    std::fputs("camera advance\nmodel 0 info\nexec script.txt\nview fog out\n", f);
    std::fclose(f);
    f = std::fopen(kMesh, "w");
    std::fputs("OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 2 3\n", f);
    std::fclose(f);
}

struct SandboxExecutor : cliExecutor {
    CliController* real = nullptr;

    void execute(velCliThread& thread) override {
        for (unsigned i = 0; i < thread.tokenCount; ++i) {
            MatchedToken& t = thread.tokens[i];
            switch (t.id) {
            case tok::DelayMs: t.value.number = 0; break;
            case tok::ExecFile: t.value.text = kScript; break;
            case tok::LoadFile: t.value.text = (i & 1) ? kMesh : kMissing; break;
            case tok::SaveFile:
            case tok::CaptureFile:
            case tok::DepthFile:
            case tok::LogFileName: t.value.text = kOutput; break;
            case tok::ColorFile:
            case tok::NvmFile: t.value.text = kMissing; break;
            default: break;
            }
        }
        real->execute(thread);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (makeSandbox(), true);
    (void)ready;
    if (size > 4096) return 0;
    resetLog();
    setLogLevel(2);

    NullRenderer renderer;
    EngineWiring wired(renderer);
    SandboxExecutor sandbox;
    sandbox.real = &wired.controller;
    velCliThread& thread = *wired.thread;
    thread.controller = &sandbox;

    thread.feed(reinterpret_cast<const char*>(data), size, true);
    thread.feed("\n", 1, true);

    if (wired.controller.scriptDepth != 0) __builtin_trap();
    for (const auto& m : wired.engine.models)
        if (!m) __builtin_trap();
    return 0;
}
