#pragma once
// The long-lived objects wired as the main frame wires them (renderer, Engine,
// CliController, the GUI's command thread with its 64 KiB capture, the server object),
// with a renderer that draws nothing. Run command text through `run`, exactly as a key,
// menu or the console would.
#include <string>

#include "cli/CommandGrammar.h"
#include "cli/velCliThread.h"
#include "engine/CliController.h"
#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "engine/velServer.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

struct EngineFixture {
    NullRenderer renderer;
    Engine engine{&renderer};
    CliController controller{engine, CommandGrammar};
    velCliThread thread{CommandGrammar, &controller, nullptr, 65536};
    velServer server{&controller};

    EngineFixture() {
        resetLog();
        setLogLevel(2);
        renderer.reprojection = &engine.reprojection;
        thread.clearAfterHelp = true;
        engine.controller = &controller;
        engine.thread = &thread;
        engine.server = &server;
        controller.server = &server;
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
