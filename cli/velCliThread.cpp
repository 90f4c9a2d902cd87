// The command thread: a line editor whose output is captured for the caller and whose
// printed text is also kept in the MessageLog.
#include "cli/velCliThread.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/MessageLog.h"

namespace {
// A log line carries no line end of its own: drop the trailing ones.
size_t withoutLineEnd(const char* text, size_t length) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    return length;
}
}  // namespace

velCliThread::velCliThread(const uint8_t* grammarTable, cliExecutor* executor, void* conn,
                           uint32_t capacity)
    : cli(grammarTable), controller(executor), connection(conn), captureCapacity(capacity) {
    if (captureCapacity > 0) {
        captureBuffer = new (std::nothrow) char[captureCapacity];
        if (!captureBuffer) std::abort();
        captureBuffer[0] = 0;
    }
}

velCliThread::~velCliThread() { delete[] captureBuffer; }

void velCliThread::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = formatted(format, args);
    va_end(args);
    if (!text) return;
    size_t length = std::strlen(text);
    write(text, length);
    logLine(1, "%.*s", static_cast<int>(withoutLineEnd(text, length)), text);
}

void velCliThread::write(const char* bytes, size_t count) {
    if (connection || !captureBuffer) return;
    if (uint64_t(captureLength) + count + 1 >= captureCapacity) return;
    std::memcpy(captureBuffer + captureLength, bytes, count);
    captureLength += static_cast<uint32_t>(count);
    captureBuffer[captureLength] = 0;
}

void velCliThread::addToCapture(const char* text) { velCliThread::write(text, std::strlen(text)); }

int velCliThread::completeArgument(unsigned, char*, size_t) { return 0; }

void velCliThread::execute() {
    if (controller) controller->execute(*this);
}

std::string velCliThread::capturedText() const {
    return captureBuffer ? std::string(captureBuffer, captureLength) : std::string();
}

void velCliThread::resetCapture() {
    captureLength = 0;
    if (captureBuffer) captureBuffer[0] = 0;
}

std::string velCliThread::runText(const char* text) {
    resetCapture();
    feed(text, std::strlen(text), true);
    clearLine();
    return capturedText();
}

std::string velCliThread::runFormatted(const char* format, ...) {
    resetCapture();
    char text[1023];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) text[0] = 0;
    print("Executing: %s", text);
    feed(text, std::strlen(text), true);
    // A text whose line end was cut off must not stay in the editor: it would be glued
    // to the front of the next command.
    clearLine();
    return capturedText();
}
