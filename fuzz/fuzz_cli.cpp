// Arbitrary bytes typed into a command thread: editing keys (over UTF-8 characters too),
// help, completion and execution, with an executor that reads back every matched token
// and checks that no line cut at the length limit runs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cli/CommandGrammar.h"
#include "cli/velCliThread.h"

namespace {
struct ReadingExecutor : cliExecutor {
    void execute(velCliThread& thread) override {
        if (thread.lineTooLong) __builtin_trap();  // a line that lost bytes never runs
        for (unsigned i = 0; i < thread.tokenCount; ++i) {
            const MatchedToken& t = thread.tokens[i];
            const MatchedToken* first = thread.findToken(t.id);
            if (!first || first->id != t.id) __builtin_trap();
            const char* text = thread.tokenText(t.id, "");
            thread.print("%u:%d:%zu:%s\r\n", t.id, t.value.number, std::strlen(text), text);
        }
        // A script's `exec` kills the line and feeds more text from inside execute.
        if (thread.findToken(184)) {
            thread.killLine();
            thread.feed("camera log\n", 11, true);
        }
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the settings; a small capture reaches its limit quickly.
    uint8_t settings = data[0];
    ReadingExecutor executor;
    velCliThread thread(CommandGrammar, &executor, nullptr, settings & 1 ? 65536 : 300);
    thread.clearAfterHelp = settings & 2;
    bool lfIsEnter = settings & 4;
    const char* text = reinterpret_cast<const char*>(data + 1);
    if (settings & 8) {
        thread.feed(text, size - 1, lfIsEnter);
    } else {
        for (size_t i = 0; i < size - 1; ++i) thread.feed(text + i, 1, lfIsEnter);
    }
    thread.feed("\r", 1, lfIsEnter);
    if (thread.captureBuffer && thread.captureBuffer[thread.captureLength] != 0) __builtin_trap();
    if (thread.lineLength > 2046 || thread.cursor > thread.lineLength) __builtin_trap();
    return 0;
}
