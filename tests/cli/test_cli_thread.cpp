// The command thread's output channel: the capture, the MessageLog copy of printed text,
// runText / runFormatted, and delegation to the executor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "engine/MessageLog.h"

namespace {

// The lines the MessageLog holds, in index order, as strings.
std::vector<std::string> loggedLines() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < heldLines(); ++i) out.push_back(heldLine(i));
    return out;
}

TEST(CliThread, CaptureAppendsOnlyWhatFitsWithItsTerminator) {
    // Capacity 16: a write is kept only when what is held, the text and its terminator stay below
    // 16; otherwise it is dropped whole, never cut.
    velCliThread t(CommandGrammar, nullptr, nullptr, 16);
    struct Step {
        std::string bytes;
        std::string capture;
    };
    const std::vector<Step> steps = {
        {"0123456789", "0123456789"},
        {"abcd", "0123456789abcd"},  // 14 + 1 < 16
        {"x", "0123456789abcd"},     // 15 + 1 is not below 16: dropped whole
        {"", "0123456789abcd"},
    };
    for (const Step& s : steps) {
        t.write(s.bytes.data(), s.bytes.size());
        EXPECT_EQ(t.capturedText(), s.capture);
        // The capture stays zero-terminated after every step, the dropped write and the empty
        // write included.
        EXPECT_EQ(t.captureBuffer[t.captureLength], '\0');
    }
}

TEST(CliThread, SeventyThousandCharactersOfOutputStayInsideTheCapture) {
    TestThread t;
    const std::string piece(1000, 'p');
    t.executor.action = [&](velCliThread& th) {
        for (int i = 0; i < 70; ++i) th.print("%s", piece.c_str());
    };
    std::string out = t.run("camera advance\n");
    EXPECT_LT(out.size(), 65536u);
    const std::string echo = "camera advance\r\n";
    ASSERT_EQ(out.rfind(echo, 0), 0u);
    // Whole pieces only, as many as fit behind the echo, then the prompt if it fits.
    size_t pieces = (65536 - 1 - echo.size() - 1) / piece.size();
    std::string expected = echo;
    for (size_t i = 0; i < pieces; ++i) expected += piece;
    if (expected.size() + 2 + 1 < 65536) expected += "# ";
    EXPECT_EQ(out, expected);
}

TEST(CliThread, PrintedTextGoesToTheLogWithoutItsLineEnd) {
    struct Case {
        const char* text;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"Camera at 1\r\n", "Camera at 1"},
        {"no line end", "no line end"},
        {"only lf\n", "only lf"},
        {"two\r\nlines\r\n", "two\r\nlines"},
        {"\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from an empty log at level 1, so the one print is the only held line.
        resetLog();
        setLogLevel(1);
        TestThread t;
        t.thread.print("%s", c.text);
        EXPECT_EQ(t.thread.capturedText(), c.text);
        // Only one trailing CRLF or LF is removed, so an inner CRLF stays inside one held line and
        // a bare CRLF logs as an empty line.
        EXPECT_EQ(loggedLines(), std::vector<std::string>{c.logged});
    }
}

TEST(CliThread, OnlyPrintedTextIsLoggedAndOnlyAtLevelOne) {
    resetLog();
    setLogLevel(1);
    TestThread t;
    t.executor.action = [](velCliThread& th) { th.print("moved\r\n"); };
    t.run("camera advance\nxyzzy\n");
    // Neither the echoed lines nor the output for the unknown word are logged, only the executor's
    // print.
    EXPECT_EQ(loggedLines(), std::vector<std::string>{"moved"});

    resetLog();  // level 0: notices are dropped
    t.run("camera advance\n");
    EXPECT_TRUE(loggedLines().empty());
}

TEST(CliThread, LongPrintIsCutTo2046Characters) {
    resetLog();
    setLogLevel(1);
    TestThread t;
    const std::string text(3000, 'z');
    t.thread.print("%s", text.c_str());
    // The cut happens before the text reaches either sink: the capture and the held line both hold
    // 2046 characters.
    EXPECT_EQ(t.thread.capturedText(), std::string(2046, 'z'));
    ASSERT_EQ(heldLines(), 1u);
    EXPECT_EQ(std::string(heldLine(0)), std::string(2046, 'z')) << "the log keeps it whole";
}

TEST(CliThread, RunTextAndRunFormattedReturnTheCapture) {
    resetLog();
    setLogLevel(1);
    TestThread t;
    t.executor.action = [](velCliThread& th) { th.print("ok\r\n"); };

    EXPECT_EQ(t.thread.runText("camera advance\n"), "camera advance\r\nok\r\n# ");
    // A text without line end is not run, and the line does not linger.
    EXPECT_EQ(t.thread.runText("camera"), "camera");
    EXPECT_EQ(t.line(), "");
    EXPECT_EQ(t.executor.lines.size(), 1u);

    // runFormatted first prints an 'Executing:' line ending in a bare LF, then feeds the text as
    // runText does.
    EXPECT_EQ(t.thread.runFormatted("model %d info\n", 2),
              "Executing: model 2 info\nmodel 2 info\r\nok\r\n# ");
    EXPECT_EQ(t.executor.lines.size(), 2u);
    // The log holds the prints and the Executing line; the echoed command lines are not logged.
    EXPECT_EQ(loggedLines(), (std::vector<std::string>{"ok", "Executing: model 2 info", "ok"}));

    // A formatted command is cut at 1022 characters; when that cuts off its line end it
    // is not run, and it must not stick to the front of the next command.
    std::string longName(1500, 'n');
    std::string out = t.thread.runFormatted("model 0 save %s\n", longName.c_str());
    EXPECT_EQ(out.find("\r\n"), std::string::npos);
    // 13 is the length of 'model 0 save ', so 1009 of the name's characters survive the cut.
    EXPECT_NE(out.find("model 0 save " + std::string(1022 - 13, 'n')), std::string::npos);
    EXPECT_EQ(t.line(), "");
    EXPECT_EQ(t.executor.lines.size(), 2u);
    t.thread.runText("camera advance\n");
    ASSERT_EQ(t.executor.lines.size(), 3u);
    // Ids 3 and 14 are camera and advance, so the command was parsed from an empty line.
    EXPECT_EQ(ids(t.executor.lines[2]), (std::vector<unsigned>{3, 14}));
}

TEST(CliThread, WithoutExecutorOrCaptureNothingBreaks) {
    velCliThread noExecutor(CommandGrammar, nullptr, nullptr, 65536);
    EXPECT_EQ(noExecutor.runText("camera advance\n"), "camera advance\r\n# ");
    char arg[128] = "cam";
    // With no executor, completion returns 0 and leaves the argument as it was.
    EXPECT_EQ(noExecutor.completeArgument(4, arg, sizeof arg), 0);
    EXPECT_STREQ(arg, "cam");

    velCliThread noCapture(CommandGrammar, nullptr, nullptr, 0);
    // A zero-sized capture returns empty text and takes prints without failing.
    EXPECT_EQ(noCapture.runText("camera advance\n"), "");
    noCapture.print("x");
    EXPECT_EQ(noCapture.capturedText(), "");

    RecordingExecutor executor;
    int connection = 0;
    velCliThread networked(CommandGrammar, &executor, &connection, 65536);
    resetLog();
    setLogLevel(1);
    executor.action = [](velCliThread& th) { th.print("to the log only\r\n"); };
    // With a connection pointer given, runText returns nothing while printed text still reaches
    // the log.
    EXPECT_EQ(networked.runText("camera advance\n"), "");
    EXPECT_EQ(executor.lines.size(), 1u);
    EXPECT_EQ(loggedLines(), std::vector<std::string>{"to the log only"});
}

}  // namespace
