#pragma once
// The long-lived objects of a running program, built in one order and linked once: the
// Engine on a renderer the caller chose, the CliController, the command thread with its
// 64 KiB capture, and the command server. The desktop frame, velmo-cli, the tests, the
// fuzzers and the benches all build them through this class, so that they cannot drift.
//
// The renderer is built first by the caller (its kind differs: OpenGL, offscreen, or one
// that draws nothing) and must outlive the wiring. Nothing here is torn down early: the
// members go in the reverse order of building, server first, Engine last.
#include <cstdint>
#include <functional>
#include <memory>

#include "cli/velCliThread.h"
#include "engine/CliController.h"
#include "engine/Engine.h"
#include "engine/velServer.h"

class velRenderer;

class EngineWiring {
public:
    static constexpr uint32_t kCaptureBytes = 65536;
    // Builds the command thread on the controller; velmo-cli's writes to stdout.
    using ThreadMaker = std::function<std::unique_ptr<velCliThread>(CliController&)>;

    explicit EngineWiring(velRenderer& renderer, const ThreadMaker& makeThread = {});
    EngineWiring(const EngineWiring&) = delete;
    EngineWiring& operator=(const EngineWiring&) = delete;

    velRenderer& renderer;
    Engine engine;
    CliController controller;
    std::unique_ptr<velCliThread> thread;
    velServer server;
};
