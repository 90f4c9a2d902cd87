#pragma once
// Feeding script files to a command thread, as if their text were typed.
#include <cstdio>

class CliController;
class velCliThread;

// Deepest nesting of scripts run from scripts; an `exec` beyond it is refused so that a
// script that runs itself ends instead of exhausting the stack.
constexpr unsigned kMaxScriptDepth = 32;

// Feeds every byte of the file to the thread with line feeds acting as Enter. Text
// after a NUL byte is fed too: the line editor ignores the NUL like any other control
// character, so the line it sits in and the lines after it stay as they were written.
void feedScript(velCliThread& thread, std::FILE* file);

// Opens and feeds a script inside the nesting bound. Logs/prints nothing itself.
enum class ScriptRun { Ran, CannotOpen, TooDeep };
ScriptRun runScriptFile(CliController& controller, velCliThread& thread, const char* path,
                        bool killLineFirst);
