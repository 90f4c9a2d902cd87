/*
 * Keeps the shared log in one static MessageLog. logLine and logError format a line and either
 * hand it to the calling thread's capture or store it in the ring and pass it to the listener.
 * replayLog later feeds captured entries back through the same two calls.
 */
#include "engine/MessageLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
MessageLog g_log{};
LogListener g_listener = nullptr;
thread_local LogCapture* t_capture = nullptr;
void* g_listenerUser = nullptr;

void storeLine(unsigned level, const char* text) {
    // held grows to kLogSlots and stays there; written picks the slot, so once the ring is full
    // the oldest line is overwritten.
    if (g_log.held < kLogSlots) g_log.held += 1;
    char* slot = g_log.lines[g_log.written % kLogSlots];
    g_log.written += 1;
    // Longer text is cut to kLogSlotBytes - 1 characters and always terminated.
    std::strncpy(slot, text, kLogSlotBytes - 1);
    slot[kLogSlotBytes - 1] = 0;
    if (g_listener) g_listener(level, text, g_listenerUser);
}
}  // namespace

MessageLog& messageLog() { return g_log; }

void resetLog() {
    g_log.written = 0;
    g_log.held = 0;
    g_log.logLevel = 0;
    g_log.lastError[0] = 0;
    g_log.errors = 0;
}

void setLogLevel(unsigned level) { g_log.logLevel = level; }
unsigned logLevel() { return g_log.logLevel; }

int logLine(unsigned level, const char* format, ...) {
    if (level > g_log.logLevel) return 0;
    char text[kLogSlotBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Captured lines have already passed the level test. They skip the ring, the listener and the
    // error count until replayed.
    if (t_capture) t_capture->entries.push_back({level, false, text});
    else storeLine(level, text);
    return 0;
}

int logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (t_capture) {
        char text[kLogSlotBytes];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        t_capture->entries.push_back({0, true, text});
        return 0;
    }
    std::vsnprintf(g_log.lastError, sizeof g_log.lastError, format, args);
    va_end(args);
    g_log.errors += 1;
    storeLine(0, g_log.lastError);
    return 0;
}

const char* lastError() { return g_log.lastError; }

uint32_t loggedErrors() { return g_log.errors; }

uint32_t heldLines() { return g_log.held; }

const char* heldLine(uint32_t i) {
    return g_log.lines[(g_log.written - g_log.held + i) % kLogSlots];
}

void setLogListener(LogListener listener, void* user) {
    g_listener = listener;
    g_listenerUser = user;
}

void setThreadLogCapture(LogCapture* capture) { t_capture = capture; }

void replayLog(const LogCapture& capture) {
    for (const LogCapture::Entry& e : capture.entries) {
        if (e.error) logError("%s", e.text.c_str());
        else logLine(e.level, "%s", e.text.c_str());
    }
}
