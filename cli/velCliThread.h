#pragma once
// The program's command thread: output is captured for the caller (console, tree,
// scripts) and everything commands print is copied into the MessageLog.
#include <cstdint>
#include <string>

#include "cli/cli.h"

class velCliThread;

// What a parsed line does. The engine's CliController implements it; tests and the
// fuzzers may plug in their own.
class cliExecutor {
public:
    virtual ~cliExecutor() = default;
    virtual void execute(velCliThread& thread) = 0;
};

class velCliThread : public cli {
public:
    // captureCapacity 0 means no capture buffer (a network connection's thread).
    velCliThread(const uint8_t* grammar, cliExecutor* controller, void* connection,
                 uint32_t captureCapacity);
    ~velCliThread() override;

    void print(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void write(const char* bytes, size_t count) override;
    // Adds text to the capture alone, for whoever shows the command's output (the
    // console, the tree): results a command logs rather than prints, which a terminal
    // session already sees on standard error. Subclasses that also write elsewhere do
    // not see it, and the MessageLog does not get it twice.
    void addToCapture(const char* text);
    int completeArgument(unsigned tokenId, char* text, size_t capacity) override;
    void execute() override;

    // runText / runFormatted as the Engine exposes them.
    std::string runText(const char* text);
    std::string runFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The capture as text, and emptying it.
    std::string capturedText() const;
    void resetCapture();

    cliExecutor* controller;
    void* connection;
    bool closeRequested = false;  // `exit` on a connection's thread
    uint32_t captureCapacity;
    uint32_t captureLength = 0;
    char* captureBuffer = nullptr;
};
