#include "engine/EngineWiring.h"

#include "cli/CommandGrammar.h"
#include "engine/MessageLog.h"
#include "render/velRenderer.h"

namespace {

// The progress lines go to the log between the steps (level 2: the desktop program has
// reset the level to 0 by then, so they are filtered out unless asked for).
template <class T>
T& announced(const char* line, T& next) {
    logLine(2, "%s", line);
    return next;
}

std::unique_ptr<velCliThread> plainThread(CliController& controller) {
    return std::make_unique<velCliThread>(CommandGrammar, &controller, nullptr,
                                          EngineWiring::kCaptureBytes);
}

}  // namespace

EngineWiring::EngineWiring(velRenderer& r, const ThreadMaker& makeThread)
    : renderer(r),
      engine(&announced("Constructing engine...", r)),
      controller(announced("Constructing cli controller...", engine), CommandGrammar),
      thread((logLine(2, "Constructing GUI cli thread..."),
              makeThread ? makeThread(controller) : plainThread(controller))),
      server(&controller) {
    engine.controller = &controller;
    thread->clearAfterHelp = true;
    engine.thread = thread.get();
    renderer.reprojection = &engine.reprojection;
    logLine(2, "Engine initialized.");
    controller.server = &server;
    engine.server = &server;
}
