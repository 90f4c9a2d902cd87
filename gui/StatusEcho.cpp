/*
 * A process-wide switch gates traceLine, which writes and flushes one line to standard error;
 * switching it on also routes message-log lines through it.
 */
#include "gui/StatusEcho.h"

#include <cstdio>

#include "engine/MessageLog.h"

namespace {

bool gTrace = false;

void echoLogLine(unsigned /*level*/, const char* text, void* /*user*/) { traceLine("log: ", text); }

}  // namespace

void setTraceEnabled(bool on) {
    gTrace = on;
    setLogListener(on ? echoLogLine : nullptr, nullptr);
}

bool traceEnabled() { return gTrace; }

void traceLine(const char* prefix, const char* text) {
    if (!gTrace) return;
    std::fprintf(stderr, "%s%s\n", prefix, text);
    std::fflush(stderr);
}
