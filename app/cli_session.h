#pragma once
// The objects velmo-cli runs commands with, wired as the desktop program wires them,
// and the ways it feeds them text: single lines, script files, a stream, a console.
#include <cstdio>
#include <memory>
#include <string>

#include "app/cli_options.h"
#include "cli/velCliThread.h"
#include "engine/EngineWiring.h"

class velRenderer_Headless;

std::unique_ptr<velRenderer_Headless> makeCliRenderer(const CliOptions& options);

// A command thread whose output goes to stdout as the line editor writes it. It notices
// `exit`; the line editor counts the lines that did not parse.
class StdoutCliThread : public velCliThread {
public:
    using velCliThread::velCliThread;
    void write(const char* bytes, size_t count) override;
    void execute() override;

    bool exitRequested = false;
};

class CliSession {
public:
    explicit CliSession(const CliOptions& options);
    ~CliSession();

    void runLine(const std::string& line);
    // Runs a script file as `exec` would; false when it cannot be opened.
    bool runScriptFile(const std::string& path);
    // Feeds a stream until its end (or `exit`); a last line without line end still runs.
    // A NUL byte ends it with an error, its unfinished line dropped.
    void runStream(std::FILE* in);
    // Interactive console on the terminal at stdin; the terminal is restored on return
    // and on fatal signals.
    void runConsole();

    // Line end for stderr: the console's raw terminal needs a carriage return too.
    const char* lineEnd() const { return consoleActive ? "\r\n" : "\n"; }

    const CliOptions& options;
    std::unique_ptr<velRenderer_Headless> renderer;

private:
    StdoutCliThread* madeThread_ = nullptr;

public:
    EngineWiring wiring;
    Engine& engine;
    StdoutCliThread& thread;
    bool consoleActive = false;
};
