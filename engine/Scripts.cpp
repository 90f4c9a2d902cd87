/*
 * Feeds script files to a command thread. runScriptFile opens a path, rejects folders, and raises
 * the controller's script depth around feedScript, so an exec met while the text is fed sees the
 * nesting and is refused at kMaxScriptDepth. runExecCommand reports a typed exec's failure both on
 * the line and in the log, while runNamedScript serves the engine's own script calls and only
 * logs.
 */
#include "engine/Scripts.h"

#include <sys/stat.h>

#include <cstring>

#include "cli/velCliThread.h"
#include "engine/CliController.h"
#include "engine/Engine.h"
#include "engine/ExecutorBlocks.h"
#include "engine/MessageLog.h"

bool feedScript(velCliThread& thread, std::FILE* file, const char* path) {
    char buffer[2048];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Only the bytes before a NUL are fed; the rest of the file is never read.
        const void* nul = std::memchr(buffer, 0, n);
        thread.feed(buffer, nul ? size_t(static_cast<const char*>(nul) - buffer) : n, true);
        if (nul) {
            thread.clearLine();
            logNulInScript(path);
            return false;
        }
    }
    return true;
}

void logNulInScript(const char* name) {
    logError("Stopped reading %s at a NUL byte: not a text file", name);
}

ScriptRun runScriptFile(CliController& controller, velCliThread& thread, const char* path,
                        bool killLineFirst) {
    // The depth is tested before opening, so a refused script is never opened.
    if (controller.scriptDepth >= kMaxScriptDepth) return ScriptRun::TooDeep;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return ScriptRun::CannotOpen;
    // A folder opens for reading here but yields no text; call it what it is.
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return ScriptRun::CannotOpen;
    }
    if (killLineFirst) thread.killLine();
    ++controller.scriptDepth;
    // The result of feedScript is not checked: a script stopped at a NUL still counts as Ran, its
    // error already logged.
    feedScript(thread, file, path);
    --controller.scriptDepth;
    std::fclose(file);
    return ScriptRun::Ran;
}

void runExecCommand(CliController& controller, velCliThread& line, const char* path) {
    switch (runScriptFile(controller, line, path, true)) {
    case ScriptRun::Ran: break;
    case ScriptRun::CannotOpen:
        line.print("Cannot open '%s'\r\n", path);
        logError("Cannot open %s for execution", path);
        break;
    case ScriptRun::TooDeep:
        line.print("Scripts nested deeper than %u levels, not running '%s'\r\n", kMaxScriptDepth,
                   path);
        logError("Scripts nested deeper than %u levels, not running %s", kMaxScriptDepth, path);
        break;
    }
}

namespace {

// A script asked for by name that does not run is a failure; a missing start-up script
// is only a notice: most folders have none.
bool runNamedScript(Engine& engine, const char* path, bool missingFails) {
    // Without a controller or a thread nothing runs, and the failure is reported as Cannot open.
    ScriptRun result = ScriptRun::CannotOpen;
    if (engine.controller && engine.thread)
        result = runScriptFile(*engine.controller, *engine.thread, path, false);
    if (result == ScriptRun::Ran) return true;
    if (result == ScriptRun::TooDeep)
        logError("Scripts nested deeper than %u levels, not running %s", kMaxScriptDepth, path);
    else if (missingFails) logError("Cannot open %s for execution", path);
    else logLine(0, "Cannot open %s for execution", path);
    return false;
}

}  // namespace

bool Engine::runScript(const char* path) { return runNamedScript(*this, path, true); }

// The name is relative, so fopen looks for it in the current working directory.
bool Engine::runStartupScript() { return runNamedScript(*this, "velmo2.txt", false); }
