#pragma once
// Feeding script files to a command thread, as if their text were typed.
#include <cstdio>

class CliController;
class velCliThread;

// Deepest nesting of scripts run from scripts; an `exec` beyond it is refused so that a
// script that runs itself ends instead of exhausting the stack.
constexpr unsigned kMaxScriptDepth = 32;

// Feeds the file to the thread with line feeds acting as Enter, up to its first NUL byte:
// there it stops with an error naming `path`, drops the unfinished line and returns
// false, so that binary input (`exec /dev/zero`) never spins. Scripts may be pipes.
bool feedScript(velCliThread& thread, std::FILE* file, const char* path);
// The error feedScript logs for a NUL byte in the script `name`.
void logNulInScript(const char* name);

// Opens and feeds a script inside the nesting bound. Logs/prints nothing itself.
enum class ScriptRun { Ran, CannotOpen, TooDeep };
ScriptRun runScriptFile(CliController& controller, velCliThread& thread, const char* path,
                        bool killLineFirst);
