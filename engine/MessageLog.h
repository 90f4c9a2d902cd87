#pragma once
// The program's one diagnostic record: a ring of the last 1024 lines, filtered by a
// global level, plus the text of the last failure. Every subsystem writes here.
// A slot holds the longest line the program prints (2046 characters), so that logged
// commands can be replayed as a script.
#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned kLogSlots = 1024;
constexpr unsigned kLogSlotBytes = 2047;

struct MessageLog {
    char lines[kLogSlots][kLogSlotBytes];
    uint32_t written;   // lines ever stored, wraps at 2^32
    uint32_t held;      // valid slots, up to 1024
    unsigned logLevel;  // 0 errors, 1 notices, 2 debug
    char lastError[kLogSlotBytes];
    uint32_t errors;  // logError calls since the reset (velmo-cli's exit status)
};

// The single instance every subsystem shares.
MessageLog& messageLog();

// Empties the ring, level 0, no last error (the main frame's construction does this).
void resetLog();
void setLogLevel(unsigned level);
unsigned logLevel();

// Keeps a printf-style line when level <= logLevel. Always returns 0.
int logLine(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into lastError and keeps the same text as a line whatever the level. Returns 0.
int logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* lastError();
// How many failures logError recorded since the last reset.
uint32_t loggedErrors();

// Held lines, oldest first: i in [0, heldLines()).
uint32_t heldLines();
const char* heldLine(uint32_t i);

// Observer called after each stored line (velmo-cli echoes lines to stderr with it).
// The callback gets the level the line was logged at (0 for logError).
using LogListener = void (*)(unsigned level, const char* text, void* user);
void setLogListener(LogListener listener, void* user);

// Lines that a thread logs while it has a capture go into the capture instead of the
// log (after the level test), so that work spread over threads can be logged later in
// the order a single thread would have logged it.
struct LogCapture {
    struct Entry {
        unsigned level;
        bool error;  // from logError: replaying sets lastError too
        std::string text;
    };
    std::vector<Entry> entries;
};
// Installs (or with null removes) the calling thread's capture.
void setThreadLogCapture(LogCapture* capture);
// Logs the captured lines on the calling thread, oldest first.
void replayLog(const LogCapture& capture);
