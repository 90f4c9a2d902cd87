// The line editor: what each key does to the line and the cursor, what it echoes, and
// what Enter produces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"

namespace {

struct EditCase {
    std::string typed;
    std::string line;
    unsigned cursor;
    std::string echo;
};

TEST(LineEditor, EditingKeysChangeLineCursorAndEcho) {
    const std::string bs3 = "\b\b\b";
    const std::vector<EditCase> cases = {
        {"abc", "abc", 3, "abc"},
        // Ctrl-A then typing inserts at the start and redraws the rest.
        {"abc\x01x", "xabc", 1, "abc" + bs3 + "xabc" + bs3},
        {"abc\x02\x02", "abc", 1, "abc\b\b"},
        {"\x02", "", 0, ""},
        {"abc\x01\x06", "abc", 1, "abc" + bs3 + "a"},
        {"abc\x01\x05", "abc", 3, "abc" + bs3 + "abc"},
        {"abc\x06", "abc", 3, "abc"},
        // Ctrl-D deletes under the cursor: rest of line, a blank, back to the cursor.
        {"abc\x01\x04", "bc", 0, "abc" + bs3 + "bc " + bs3},
        {"abc\x04", "abc", 3, "abc"},
        // Backspace and Delete remove the character before the cursor.
        {"abc\b", "ab", 2, "abc\b \b"},
        {"abc\x7f", "ab", 2, "abc\b \b"},
        {"abc\x02\b", "ac", 1, "abc\b\bc \b\b"},
        {"\b", "", 0, ""},
        // Ctrl-K kills to the end, Ctrl-U and Ctrl-C kill the whole line.
        {"abcd\x02\x02\x0b", "ab", 2, "abcd\b\b  \b\b"},
        {"abc\x0b", "abc", 3, "abc"},
        {"abc\x02\x15", "", 0, "abc\b\b\b   " + bs3},
        {"abc\x03", "", 0, "abc" + bs3 + "   " + bs3},
        // Ctrl-W removes blanks before the cursor, then the word.
        {"ab cd  \x17", "ab ", 3, "ab cd  " + std::string("\b \b") + "\b \b" + "\b \b" + "\b \b"},
        {"ab cd\x02\x17", "ab d", 3, "ab cd\b" + std::string("\bd \b\b")},
        {"abc\x17", "", 0, "abc\b \b\b \b\b \b"},
        // Ignored: escape, other control bytes, line feed without Enter.
        {std::string("a\x1b\x00\x07\x0c\x0e\x1f\nb", 9), "ab", 2, "ab"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        TestThread t;
        EXPECT_EQ(t.run(c.typed, false), c.echo);
        EXPECT_EQ(t.line(), c.line);
        EXPECT_EQ(t.thread.cursor, c.cursor);
        EXPECT_EQ(t.thread.lineBuffer[t.thread.lineLength], '\0');
    }
}

// Bytes of 128 and above are kept (UTF-8 file names); the keys step over a whole UTF-8
// character and the echo moves one column for it.
TEST(LineEditor, Utf8CharactersAreKeptAndEditedWhole) {
    const std::string o = "\xC3\xB6", euro = "\xE2\x82\xAC", clef = "\xF0\x9D\x84\x9E";
    const std::vector<EditCase> cases = {
        {"H" + o + "hle", "H" + o + "hle", 6, "H" + o + "hle"},
        {"a" + o + "b\x02\x02", "a" + o + "b", 1, "a" + o + "b\b\b"},
        // Backspace removes the whole character; two columns of tail are redrawn.
        {"a" + o + "b\x02\b", "ab", 1, "a" + o + "b\b\bb \b\b"},
        {"a" + euro + "\x01x", "xa" + euro, 1, "a" + euro + "\b\bxa" + euro + "\b\b"},
        // Typed inside the line, the tail is redrawn once the character is whole.
        {"ab\x02" + o, "a" + o + "b", 3, "ab\b" + o + "b\b"},
        {o + "a\x01\x06", o + "a", 2, o + "a\b\b" + o},
        {o + "a\x01\x04", "a", 0, o + "a\b\ba \b\b"},
        {"a" + o + o + "\x01\x06\x0b", "a", 1, "a" + o + o + "\b\b\ba  \b\b"},
        {"ab c" + o + clef + "\x17", "ab ", 3, "ab c" + o + clef + "\b \b\b \b\b \b"},
        // A byte in no complete sequence is a character of its own.
        {"a\xA9\x02", "a\xA9", 1, "a\xA9\b"},
        {"\x80\xFF", "\x80\xFF", 2, "\x80\xFF"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        TestThread t;
        EXPECT_EQ(t.run(c.typed, false), c.echo);
        EXPECT_EQ(t.line(), c.line);
        EXPECT_EQ(t.thread.cursor, c.cursor);
    }
}

TEST(LineEditor, EnterRunsTheLineAndAnswersWithThePrompt) {
    struct Case {
        std::string typed;
        bool lfIsEnter;
        std::string capture;
        size_t executed;
    };
    const std::vector<Case> cases = {
        {"camera advance\n", true, "camera advance\r\n# ", 1},
        {"camera advance\r", false, "camera advance\r\n# ", 1},
        {"xyzzy\n", true, "xyzzy\r\nUnambigious command!\r\n# ", 0},
        {"e\n", true, "e\r\nUnambigious command!\r\n# ", 0},
        {"\n", true, "\r\n# ", 0},
        {"  \n", true, "  \r\n# ", 1},  // blanks only: an empty token list runs
        {"exit\nexit\n", true, "exit\r\n# exit\r\n# ", 2},
        // Enter with the cursor inside the line still runs the whole line.
        {"exit\x01\n", true, "exit\b\b\b\b\r\n# ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        TestThread t;
        EXPECT_EQ(t.run(c.typed, c.lfIsEnter), c.capture);
        EXPECT_EQ(t.executor.lines.size(), c.executed);
        EXPECT_EQ(t.line(), "");
        EXPECT_EQ(t.thread.cursor, 0u);
    }
}

// A command that prints the editor's own message is not a rejected line.
TEST(LineEditor, CountsTheLinesItCouldNotParse) {
    TestThread t;
    t.executor.action = [](velCliThread& th) { th.print("Unambigious command!\r\n"); };
    t.run("camera advance\nxyzzy\n\ne\ncamera\n");
    EXPECT_EQ(t.thread.rejectedLines, 2u);
    EXPECT_EQ(t.executor.lines.size(), 2u);
}

TEST(LineEditor, CommandOutputLandsBetweenEchoAndPrompt) {
    TestThread t;
    t.executor.action = [](velCliThread& th) { th.print("Camera at %d\r\n", 7); };
    EXPECT_EQ(t.run("camera advance\n"), "camera advance\r\nCamera at 7\r\n# ");
}

TEST(LineEditor, TabAndQuestionMarkNeverEnterTheLine) {
    TestThread t;
    t.thread.clearAfterHelp = true;
    std::string out = t.run("cam\t");
    EXPECT_EQ(out,
              "cam"
              "era ");
    EXPECT_EQ(t.line(), "camera ");
    out = t.run(
        "\x15"
        "ca?");
    EXPECT_EQ(t.line(), "");
    EXPECT_NE(out.find("\r\n  capture          Render and save into file\r\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), "# ");
}

TEST(LineEditor, LineHoldsAtMost2046Characters) {
    TestThread t;
    std::string text(3000, 'x');
    t.run(text, false);
    EXPECT_EQ(t.thread.lineLength, 2046u);
    EXPECT_EQ(t.thread.cursor, 2046u);
    // Inserting in the middle of a full line is dropped too.
    t.run("\x01y", false);
    EXPECT_EQ(t.line(), std::string(2046, 'x'));
    // Once there is room again, typing works.
    t.run("\x05\b\by", false);
    EXPECT_EQ(t.line(), std::string(2044, 'x') + "y");
}

// A line that lost characters is refused at Enter, not run cut; an emptied line starts
// afresh.
TEST(LineEditor, ALineThatDidNotFitIsRefused) {
    TestThread t;
    const std::string echoed = "model 0 save " + std::string(2033, 'a');
    EXPECT_EQ(t.run("model 0 save " + std::string(3000, 'a') + "\n"),
              echoed + "\r\nLine longer than 2046 characters, not run\r\n# ");
    EXPECT_TRUE(t.executor.lines.empty());
    EXPECT_EQ(t.thread.rejectedLines, 1u);
    EXPECT_EQ(t.line(), "");

    t.run(std::string(2100, 'x') + "\x15" + "camera advance\n");
    EXPECT_EQ(t.executor.lines.size(), 1u) << "a killed line is forgotten";
    // Exactly 2046 characters fit and run.
    t.run("exit" + std::string(2042, ' ') + "\n");
    EXPECT_EQ(t.executor.lines.size(), 2u);
}

TEST(LineEditor, KillLineAndClearLine) {
    TestThread t;
    t.run("camera", false);
    t.thread.resetCapture();
    t.thread.killLine();
    EXPECT_EQ(t.thread.capturedText(),
              std::string(6, '\b') + std::string(6, ' ') + std::string(6, '\b'));
    EXPECT_EQ(t.line(), "");
    t.run("camera", false);
    t.thread.resetCapture();
    t.thread.clearLine();
    EXPECT_EQ(t.thread.capturedText(), "");
    EXPECT_EQ(t.line(), "");
    EXPECT_EQ(t.thread.cursor, 0u);
}

TEST(LineEditor, PromptIsWhatTheInterpreterHolds) {
    TestThread t;
    std::snprintf(t.thread.prompt, sizeof t.thread.prompt, "velmo> ");
    EXPECT_EQ(t.run("\n"), "\r\nvelmo> ");
}

}  // namespace
