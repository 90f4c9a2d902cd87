#pragma once
// A command thread on the real grammar whose executor records what each parsed line
// matched (texts copied while they are still valid) and can print on demand.
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandGrammar.h"
#include "cli/velCliThread.h"

struct SeenToken {
    unsigned id;
    int number;
    std::string text;  // empty when the token carries no text
    bool hasText;
    unsigned flags;
    unsigned index;

    bool operator==(const SeenToken&) const = default;
};

struct RecordingExecutor : cliExecutor {
    std::vector<std::vector<SeenToken>> lines;  // one entry per execute
    std::function<void(velCliThread&)> action;  // runs after recording

    void execute(velCliThread& thread) override {
        std::vector<SeenToken> seen;
        for (unsigned i = 0; i < thread.tokenCount; ++i) {
            const MatchedToken& t = thread.tokens[i];
            seen.push_back({t.id, t.value.number, t.value.text ? t.value.text : "",
                            t.value.text != nullptr, t.flags, t.index});
        }
        lines.push_back(std::move(seen));
        if (action) action(thread);
    }
};

struct TestThread {
    RecordingExecutor executor;
    velCliThread thread{CommandGrammar, &executor, nullptr, 65536};

    // Feeds text with line feeds acting as Enter and returns what was captured.
    std::string run(const std::string& text, bool lfIsEnter = true) {
        thread.resetCapture();
        thread.feed(text.data(), text.size(), lfIsEnter);
        return thread.capturedText();
    }
    std::string line() const { return std::string(thread.lineBuffer, thread.lineLength); }
};

// Token ids and values of the last executed line, for compact comparisons.
inline std::vector<unsigned> ids(const std::vector<SeenToken>& tokens) {
    std::vector<unsigned> out;
    for (const SeenToken& t : tokens) out.push_back(t.id);
    return out;
}
