#pragma once
// The long-lived objects wired as every program wires them (EngineWiring), on a renderer
// that draws nothing. Run command text through `run`, exactly as a key,
// menu or the console would.
#include <string>

#include "engine/EngineWiring.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

struct EngineFixture {
    NullRenderer renderer;
    EngineWiring wiring{renderer};
    Engine& engine = wiring.engine;
    CliController& controller = wiring.controller;
    velCliThread& thread = *wiring.thread;
    velServer& server = wiring.server;

    EngineFixture() {
        resetLog();
        setLogLevel(2);
    }

    // Feeds the text (a line feed is added when missing) and returns what was captured.
    std::string run(std::string text) {
        if (text.empty() || text.back() != '\n') text += '\n';
        return engine.runText(text.c_str());
    }

    // The newest MessageLog line, or "" when the log is empty.
    static std::string lastLogLine() {
        uint32_t n = heldLines();
        return n ? heldLine(n - 1) : "";
    }
};
