// The message log: level filter, the ring of the last 1024 lines read oldest first,
// slot length, the last error and the count of errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/MessageLog.h"

namespace {

// Reads the ring from index 0 up to heldLines(), oldest first, so one vector comparison checks
// both which lines were kept and their order.
std::vector<std::string> held() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < heldLines(); ++i) out.push_back(heldLine(i));
    return out;
}

// Each case resets the log, sets a level, and logs one line at each of levels 0 to 3; only lines
// whose level is at or below the set level are stored, and `written` counts just those stored
// lines.
TEST(MessageLog, KeepsOnlyLinesAtOrBelowTheLevel) {
    struct Case {
        unsigned level;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {0, {"error"}},
        {1, {"error", "notice"}},
        {2, {"error", "notice", "debug"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        resetLog();
        setLogLevel(c.level);
        // A stored line makes logLine return 0.
        EXPECT_EQ(logLine(0, "%s", "error"), 0);
        logLine(1, "notice");
        logLine(2, "de%s", "bug");
        logLine(3, "trace");
        EXPECT_EQ(held(), c.kept);
        EXPECT_EQ(messageLog().written, c.kept.size());
    }
}

TEST(MessageLog, RingHoldsTheLast1024LinesOldestFirst) {
    resetLog();
    setLogLevel(2);
    for (int i = 1; i <= 1500; ++i) logLine(1, "line %d", i);
    ASSERT_EQ(heldLines(), 1024u);
    EXPECT_EQ(messageLog().written, 1500u);
    std::vector<std::string> lines = held();
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(lines[i], "line " + std::to_string(477 + i));

    // Before the ring is full, reading starts at the first line.
    resetLog();
    // resetLog sets the level back to 0, so it is raised again before the level-2 lines.
    setLogLevel(2);
    for (int i = 1; i <= 3; ++i) logLine(2, "n%d", i);
    EXPECT_EQ(held(), (std::vector<std::string>{"n1", "n2", "n3"}));
}

TEST(MessageLog, RingKeepsWorkingWhenTheCountWraps) {
    resetLog();
    setLogLevel(1);
    // With `written` at 2^32 - 2, the third of the 1100 stores wraps the count; the last 1024 of
    // 1100 lines are w76 to w1099, and they must still read oldest first across the wrap.
    messageLog().written = 0xFFFFFFFFu - 1;  // two stores before the count wraps
    for (int i = 0; i < 1100; ++i) logLine(1, "w%d", i);
    ASSERT_EQ(heldLines(), 1024u);
    std::vector<std::string> lines = held();
    EXPECT_EQ(lines.front(), "w76");
    EXPECT_EQ(lines.back(), "w1099");
}

// A slot holds the longest line the program prints, 2046 characters: a logged command
// (a fit's several lines, a long path) comes back whole and can be replayed.
TEST(MessageLog, LinesUpToTheLongestPrintedAreKeptWhole) {
    resetLog();
    setLogLevel(1);
    // Twelve pairs of CR LF lines after a header: the embedded line breaks must be kept along with
    // the text.
    std::string fit = "Fit to models:\n";
    for (int i = 0; i < 12; ++i)
        fit += "view zoom plan set-to 123456.789012\r\nview clip plan set-to 0.000123\r\n";
    logLine(1, "%s", fit.c_str());
    std::string longest(2046, 'a');
    logLine(1, "%s", longest.c_str());
    // 5000 characters are cut to the 2046 a slot holds, not dropped.
    std::string huge(5000, 'b');
    logLine(1, "%s", huge.c_str());
    EXPECT_EQ(held(), (std::vector<std::string>{fit, longest, std::string(2046, 'b')}));

    // lastError keeps the same 2046-character limit as a slot.
    logError("%s", huge.c_str());
    EXPECT_EQ(std::string(lastError()), std::string(2046, 'b'));
}

TEST(MessageLog, ErrorsAreCountedUntilTheReset) {
    resetLog();
    // Only logError adds to loggedErrors; a logLine at level 0 is stored but not counted.
    logLine(0, "camera set 0 0 0 0 0");
    EXPECT_EQ(loggedErrors(), 0u) << "a level-0 line is no failure";
    logError("Cannot open file: a.off");
    logError("Cannot open file: b.off");
    EXPECT_EQ(loggedErrors(), 2u);
    resetLog();
    EXPECT_EQ(loggedErrors(), 0u);
}

TEST(MessageLog, ErrorsAreKeptAtEveryLevelAndRemembered) {
    resetLog();
    EXPECT_STREQ(lastError(), "");
    // Logged at level 0, which resetLog has just set, the error is both held in the ring and kept
    // as lastError; it returns 0.
    EXPECT_EQ(logError("Cannot open %s", "cave.off"), 0);
    EXPECT_STREQ(lastError(), "Cannot open cave.off");
    EXPECT_EQ(held(), std::vector<std::string>{"Cannot open cave.off"});
    logError("second");
    EXPECT_STREQ(lastError(), "second");
    EXPECT_EQ(heldLines(), 2u);

    resetLog();
    EXPECT_STREQ(lastError(), "");
    EXPECT_EQ(heldLines(), 0u);
    EXPECT_EQ(logLevel(), 0u);
}

TEST(MessageLog, ListenerSeesEveryStoredLineWithItsLevel) {
    struct Seen {
        std::vector<std::pair<unsigned, std::string>> lines;
    } seen;
    resetLog();
    setLogLevel(1);
    // The listener receives the level, the text and the user pointer for each stored line only:
    // the level-2 line is filtered out, and logError reports level 0.
    setLogListener([](unsigned level, const char* text,
                      void* user) { static_cast<Seen*>(user)->lines.emplace_back(level, text); },
                   &seen);
    logLine(1, "kept");
    logLine(2, "dropped");
    logError("failed");
    // A null listener stops delivery, so "unheard" never reaches `seen`.
    setLogListener(nullptr, nullptr);
    logLine(1, "unheard");
    EXPECT_EQ(seen.lines,
              (std::vector<std::pair<unsigned, std::string>>{{1, "kept"}, {0, "failed"}}));
}

}  // namespace
