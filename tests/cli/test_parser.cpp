// Parsing lines of the command language against the real grammar table: what each line
// matches, how failures look, help listings and completion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/TokenIds.h"
#include "cli/cli_test_support.h"

namespace {

// The first four fields are id, number, text and whether the text is set. The last two zeros are
// the position fields, which withoutPositions clears before any comparison. kw and num build the
// same record under two names, so the expected lists say which kind of entry each one is.
SeenToken kw(unsigned id, int value = 0) { return {id, value, "", false, 0, 0}; }
// The parsed number goes in the value field. For instance, "model 010 info" expects 8 here and
// "model 0x1 info" expects 1, so prefixes are read the way C reads them.
SeenToken num(unsigned id, int value) { return {id, value, "", false, 0, 0}; }
// A text entry carries the string and sets the text flag, with a number of 0.
SeenToken txt(unsigned id, const char* text) { return {id, 0, text, true, 0, 0}; }

// Takes the vector by value and zeroes flags and index on the copy, so expected lists can be
// written without positions; the positions are checked by a separate test.
std::vector<SeenToken> withoutPositions(std::vector<SeenToken> tokens) {
    for (SeenToken& t : tokens) t.flags = t.index = 0;
    return tokens;
}

// When parses is false, the expected tokens are ignored and nothing may reach the executor.
struct ParseCase {
    const char* line;
    bool parses;
    std::vector<SeenToken> tokens;
};

// Each line gets a fresh TestThread so no state leaks between cases. Prefixes such as "adv" and
// "exi" match when they pick out a single keyword. Text arguments keep their inner blanks ("my
// shot.png"). Words after "camera log" are not checked. A slot that is left out reads 255. Upper
// case does not match.
TEST(Parser, LinesMatchTheExpectedTokens) {
    const std::vector<ParseCase> cases = {
        {"camera advance", true, {kw(tok::Camera), kw(tok::Advance)}},
        {"camera adv", true, {kw(tok::Camera), kw(tok::Advance)}},
        {"camera  advance  ", true, {kw(tok::Camera), kw(tok::Advance)}},
        {"camera", true, {kw(tok::Camera)}},
        {"   ", true, {}},
        {"camera capture my shot.png",
         true,
         {kw(tok::Camera), kw(tok::Generic), txt(tok::CaptureFile, "my shot.png")}},
        {"camera set 1 -2.5 3",
         true,
         {kw(tok::Camera), kw(tok::Set), txt(tok::X, "1"), txt(tok::Y, "-2.5"), txt(tok::Z, "3")}},
        {"camera log and more words", true, {kw(tok::Camera), kw(tok::Log)}},
        {"camera slightly slightly advance",
         true,
         {kw(tok::Camera), kw(tok::Slightly), kw(tok::Slightly), kw(tok::Advance)}},
        {"delay 500 camera advance",
         true,
         {kw(tok::Generic), num(tok::DelayMs, 500), kw(tok::Camera), kw(tok::Advance)}},
        {"flag set fix-lmb log-all",
         true,
         {kw(tok::Generic), kw(tok::Set), num(tok::FlagBit, 1), num(tok::FlagBit, 2)}},
        {"model 0x1 info", true, {kw(tok::Generic), num(tok::ModelSlot, 1), kw(tok::Info)}},
        {"model 010 info", true, {kw(tok::Generic), num(tok::ModelSlot, 8), kw(tok::Info)}},
        {"model load from a b.off",
         true,
         {kw(tok::Generic), num(tok::ModelSlot, 255), kw(tok::Generic),
          txt(tok::LoadFile, "a b.off")}},
        {"keymap act", true, {kw(tok::Generic), kw(tok::KeymapActivate)}},
        {"keymap act cave",
         true,
         {kw(tok::Generic), kw(tok::KeymapActivate), txt(tok::KeymapName, "cave")}},
        {"keymap cave description",
         true,
         {kw(tok::Generic), txt(tok::KeymapName, "cave"), kw(tok::KeymapDescription)}},
        {"view switch fourview", true, {kw(tok::View), kw(tok::Generic), num(tok::ViewSwitch, 6)}},
        {"view zoom current in by 1.5",
         true,
         {kw(tok::View), kw(tok::Zoom), num(tok::ZoomView, 255), kw(tok::In), kw(tok::Generic),
          txt(tok::Amount, "1.5")}},
        {"bind drag shift left y-axis 2.5 pan-y",
         true,
         {kw(tok::Generic), kw(tok::Generic), kw(tok::DragShift), num(tok::DragButton, 1),
          num(tok::DragAxis, 1), txt(tok::DragFactor, "2.5"), num(tok::DragAction, 11)}},
        {"model 0 nvm camera next set-active",
         true,
         {kw(tok::Generic), num(tok::ModelSlot, 0), kw(tok::Nvm), kw(tok::NvmCamera), kw(tok::Next),
          kw(tok::SetActive)}},
        {"model 2 nvm camera * reproject no-map summary",
         true,
         {kw(tok::Generic), num(tok::ModelSlot, 2), kw(tok::Nvm), kw(tok::NvmCamera),
          kw(tok::AllCameras), kw(tok::Reproject), kw(tok::NoMap), kw(tok::Summary)}},
        {"exi", true, {kw(tok::Exit)}},
        // Failures: unknown word, not wholly a number, ambiguous prefix, wrong case.
        {"xyzzy", false, {}},
        {"model 1a info", false, {}},
        {"e", false, {}},
        {"ex", false, {}},
        {"camera Advance", false, {}},
        {"camera advance sideways", false, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        TestThread t;
        // The trailing newline is what makes the line run. Without it the line would stay in the
        // editor and executor.lines would be empty.
        t.run(std::string(c.line) + "\n");
        if (c.parses) {
            // ASSERT rather than EXPECT, so lines[0] is never read from an empty vector.
            ASSERT_EQ(t.executor.lines.size(), 1u);
            EXPECT_EQ(withoutPositions(t.executor.lines[0]), c.tokens);
        } else {
            EXPECT_TRUE(t.executor.lines.empty());
        }
    }
}

// "delay 5 camera advance" gives four entries, indexed 0 to 3 in line order. Only the last one
// carries flag 1.
TEST(Parser, EntriesCarryTheirPositionAndTheLastIsFlagged) {
    TestThread t;
    t.run("delay 5 camera advance\n");
    ASSERT_EQ(t.executor.lines.size(), 1u);
    const auto& tokens = t.executor.lines[0];
    ASSERT_EQ(tokens.size(), 4u);
    for (unsigned i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].index, i);
        EXPECT_EQ(tokens[i].flags, i + 1 == tokens.size() ? 1u : 0u);
    }
}

// The line holds 72 words: camera, 70 × slightly and advance. Only the first 64 are stored, which
// is camera plus 63 slightly, and the last stored entry still gets the end flag.
TEST(Parser, LoopingListStopsStoringAfter64EntriesAndStillExecutes) {
    std::string line = "camera";
    for (int i = 0; i < 70; ++i) line += " slightly";
    line += " advance";
    TestThread t;
    std::string out = t.run(line + "\n");
    ASSERT_EQ(t.executor.lines.size(), 1u);
    const auto& tokens = t.executor.lines[0];
    ASSERT_EQ(tokens.size(), 64u);
    EXPECT_EQ(tokens.front().id, tok::Camera);
    for (unsigned i = 1; i < 64; ++i) EXPECT_EQ(tokens[i].id, tok::Slightly);
    EXPECT_EQ(tokens.back().flags, 1u);
    // No "Unambigious" text in the output shows the line was accepted and run, not refused for its
    // length.
    EXPECT_EQ(out.find("Unambigious"), std::string::npos);
}

// findToken returns the first matching entry or nullptr. tokenText returns the stored text, or the
// given default when the id is absent or the entry is a number.
TEST(Parser, LookupsReadTheFirstEntryAndFallBackSafely) {
    TestThread t;
    t.executor.action = [](velCliThread& th) {
        // An ASSERT inside the lambda only leaves the lambda. The "seen" print below then never
        // happens and the check on the output fails, which makes such a failure visible.
        ASSERT_NE(th.findToken(61), nullptr);
        EXPECT_EQ(th.findToken(61)->value.number, 3);
        EXPECT_EQ(th.findToken(61)->index, 1);
        EXPECT_EQ(th.findToken(999), nullptr);
        // The text entry runs to the end of the line, so it keeps the blank in "out file.off".
        EXPECT_STREQ(th.tokenText(74, "none"), "out file.off");
        EXPECT_STREQ(th.tokenText(75, "none"), "none");
        // A number entry has no text: the default comes back, never the number.
        EXPECT_STREQ(th.tokenText(61, "none"), "none");
        th.print("seen\r\n");
    };
    // Slot 3 is expected at index 1, right after the "model" keyword.
    std::string out = t.run("model 3 save out file.off\n");
    EXPECT_NE(out.find("seen\r\n"), std::string::npos);
}

// Two lines run on the same thread. The second line's keyword entries must have a null text even
// though the first line stored "shot.png".
TEST(Parser, KeywordEntriesCarryNoStaleText) {
    // A keyword after a line that stored text must not hand out the old pointer.
    TestThread t;
    t.executor.action = [](velCliThread& th) {
        for (unsigned i = 0; i < th.tokenCount; ++i)
            if (th.tokens[i].id == tok::Generic) {
                EXPECT_EQ(th.tokens[i].value.text, nullptr);
            }
    };
    t.run("camera capture shot.png\nmodel 1 info\n");
    EXPECT_EQ(t.executor.lines.size(), 2u);
}

TEST(Parser, LongestLineParsesWithoutOverrun) {
    // 2046 characters: "model 0 save " and a file name filling the rest.
    std::string line = "model 0 save ";
    // "model 0 save " is 13 characters, so 2033 'f's bring the line to exactly 2046, the editor's
    // limit.
    line += std::string(2046 - line.size(), 'f');
    TestThread t;
    t.executor.action = [](velCliThread& th) {
        // The file name must come back as all 2033 characters, not cut short.
        EXPECT_EQ(std::strlen(th.tokenText(74, "")), 2046u - 13u);
    };
    t.run(line + "\n");
    EXPECT_EQ(t.executor.lines.size(), 1u);
}

// --- help listings ---

std::string listingLine(const std::string& name, const std::string& help) {
    std::string pad(name.size() < 16 ? 16 - name.size() : 0, ' ');
    return "  " + name + pad + " " + help + "\r\n";
}

// With clearAfterHelp set, the line is echoed, the listing follows, then the prompt, and the
// editor line is left empty.
TEST(HelpListing, BindListIsExact) {
    TestThread t;
    t.thread.clearAfterHelp = true;
    std::string expected = "bind " + std::string("\r\n") + listingLine("press", "Bind key press") +
                           listingLine("hold", "Bind key hold") +
                           listingLine("release", "Bind key release") +
                           listingLine("drag", "Bind mouse drag") + "# ";
    EXPECT_EQ(t.run("bind ?"), expected);
    EXPECT_EQ(listingLine("press", "x"), "  press" + std::string(12, ' ') + "x\r\n");
    EXPECT_EQ(t.line(), "");
}

TEST(HelpListing, WhatEachLineLists) {
    TestThread root;
    root.thread.clearAfterHelp = true;
    const std::string rootListing = root.run("?");
    // rfind with position 0 is a starts-with test: the root listing must begin with the delay
    // entry.
    ASSERT_EQ(rootListing.rfind("\r\n  delay", 0), 0u);
    for (const char* word : {"camera", "bind", "keymap", "view", "model", "light", "exit", "exec",
                             "flag", "log", "set"})
        EXPECT_NE(rootListing.find("\r\n  " + std::string(word) + " "), std::string::npos) << word;

    struct Case {
        const char* input;
        std::string expected;
    };
    // Leading blanks and an ambiguous prefix both give the root listing after the echo. "camera
    // log?" and "xyzzy?" echo their text and list nothing, with no prompt after.
    const std::vector<Case> cases = {
        {"   ?", "   " + rootListing},
        {"e?", "e" + rootListing},  // ambiguous: the whole list again
        {"camera log?", "camera log"},
        {"set nvm ?", "set nvm \r\n" + listingLine("alpha", "") + "# "},
        {"model 0 recolor ?", "model 0 recolor \r\n" +
                                  listingLine("from", "Load colors from file") +
                                  listingLine("<number>", "Set Red component (0-255)") + "# "},
        {"xyzzy?", "xyzzy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TestThread t;
        t.thread.clearAfterHelp = true;
        EXPECT_EQ(t.run(c.input), c.expected);
        EXPECT_TRUE(t.executor.lines.empty());
    }
}

// Help texts are compared byte for byte, so the trailing blank, the missing blank and the double
// blank must come out exactly as stored.
TEST(HelpListing, OddHelpTextsAreShownAsStored) {
    TestThread t;
    t.thread.clearAfterHelp = true;
    std::string show = t.run("model 0 nvm show ?");
    EXPECT_NE(show.find(listingLine("prev-match", "Highlight previous match ")), std::string::npos);
    std::string hide = t.run("model 0 nvm hide ?");
    EXPECT_NE(hide.find(listingLine("spatial-points", "Hide3d points seen by this camera")),
              std::string::npos);
    std::string flags = t.run("flag set ?");
    EXPECT_NE(flags.find(listingLine("only-nvm-images", "Only display NVM  images")),
              std::string::npos);
}

// Without clearAfterHelp, the prompt is followed by the line redrawn and two backspaces, which put
// the terminal cursor back at 8 where it was. The line itself is kept.
TEST(HelpListing, KeepsTheLineWhenNotClearing) {
    TestThread t;
    std::string out = t.run("camera adv\x02\x02?");
    std::string tail = "# camera adv\b\b";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(t.line(), "camera adv");
    EXPECT_EQ(t.thread.cursor, 8u);
}

// --- completion ---

TEST(Completion, InsertsTheRestOfAKeywordAndOneBlank) {
    // Only a keyword with one match is finished, and one blank is added. Numbers, text that the
    // default hook declines, unknown words and a cursor at the start of the line leave the line
    // unchanged.
    struct Case {
        const char* typed;
        const char* line;
        const char* echo;
    };
    const std::vector<Case> cases = {
        {"cam\t", "camera ", "camera "},
        {"camera\t", "camera ", "camera "},
        {"camera \t", "camera ", "camera "},
        {"\t", "", ""},
        {"camera adv\t", "camera advance ", "camera advance "},
        {"model 12\t", "model 12", "model 12"},                             // number: nothing
        {"camera capture sh\t", "camera capture sh", "camera capture sh"},  // hook declines
        {"cam\x01\t", "cam", "cam\b\b\b"},                                  // cursor at start
        {"xyzzy\t", "xyzzy", "xyzzy"},
        {"camera log\t", "camera log ", "camera log "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TestThread t;
        EXPECT_EQ(t.run(c.typed), c.echo);
        EXPECT_EQ(t.line(), c.line);
    }
}

// "e" matches both exit and exec, so Tab lists both instead of completing.
TEST(Completion, AmbiguousPrefixListsTheChoices) {
    TestThread t;
    t.thread.clearAfterHelp = true;
    std::string out = t.run("e\t");
    EXPECT_NE(out.find(listingLine("exit", "Disconnect CLI")), std::string::npos);
    EXPECT_NE(out.find(listingLine("exec", "Execute a file")), std::string::npos);
}

// An interpreter whose argument hook does complete, to exercise that path.
struct CompletingThread : velCliThread {
    // When empty, the hook writes the text back unchanged but still returns 1.
    std::string replacement;  // empty: leave the text as it is
    unsigned seenToken = 0;
    CompletingThread() : velCliThread(CommandGrammar, nullptr, nullptr, 65536) {}
    // Records which token id was asked about, then writes the replacement into text, cut to
    // capacity − 1 bytes so the terminator fits. It always reports success.
    int completeArgument(unsigned tokenId, char* text, size_t capacity) override {
        seenToken = tokenId;
        std::string full = replacement.empty() ? std::string(text) : replacement;
        if (full.size() >= capacity) full.resize(capacity - 1);
        std::memcpy(text, full.c_str(), full.size() + 1);
        return 1;
    }
};

// In the last case the 502-byte replacement is cut to 127 bytes, "sh" plus 125 'a', with a
// capacity of 128. That is why only 125 'a's reach the line.
TEST(Completion, ArgumentHookExtendsWithinItsCapacity) {
    struct Case {
        const char* typed;
        std::string replacement;
        std::string line;
        unsigned token;
    };
    const std::vector<Case> cases = {
        {"camera capture sh", "shot.png ", "camera capture shot.png ", 4},
        {"camera capture sh", "", "camera capture sh", 4},
        {"keymap ca", "cave ", "keymap cave ", 41},
        // A closing blank is not doubled when one already stands at the cursor.
        {"camera capture sh \x02", "shot ", "camera capture shot ", 4},
        // The hook only ever sees and fills 128 bytes.
        {"camera capture sh", "sh" + std::string(500, 'a'),
         "camera capture sh" + std::string(125, 'a'), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CompletingThread t;
        t.replacement = c.replacement;
        t.feed(c.typed, std::strlen(c.typed), true);
        t.feed("\t", 1, true);
        EXPECT_EQ(std::string(t.lineBuffer, t.lineLength), c.line);
        EXPECT_EQ(t.seenToken, c.token);
    }
}

// --- a hand-made table: hidden keywords, reserved and unknown kinds, empty lists ---

struct TableBuilder {
    // The raw grammar table that velCliThread reads through bytes.data().
    std::vector<uint8_t> bytes;
    // Returns the record's offset.
    size_t node(unsigned id, unsigned kind, uint32_t child, const std::string& help,
                const std::string& keyword = "") {
        size_t at = bytes.size();
        bool isKeyword = kind == 1 || kind == 7;
        size_t length =
            8 + help.size() + (isKeyword ? 1 + keyword.size() : 0) + (kind == 7 ? 2 : 0);
        bytes.insert(bytes.end(), {uint8_t(length), uint8_t(id >> 8), uint8_t(id), uint8_t(kind), 0,
                                   0, 0, uint8_t(help.size())});
        // The child bytes were inserted as zeros in the header above, and this fills them in
        // place.
        setChild(at, child);
        bytes.insert(bytes.end(), help.begin(), help.end());
        if (isKeyword) {
            bytes.push_back(uint8_t(keyword.size()));
            bytes.insert(bytes.end(), keyword.begin(), keyword.end());
        }
        if (kind == 7) bytes.insert(bytes.end(), {0, 9});
        return at;
    }
    // Writes the offset into header bytes 4 to 6, most significant byte first.
    void setChild(size_t record, uint32_t child) {
        bytes[record + 4] = uint8_t(child >> 16);
        bytes[record + 5] = uint8_t(child >> 8);
        bytes[record + 6] = uint8_t(child);
    }
    // A zero byte stands where the next record's length byte would be and ends the list.
    void endList() { bytes.push_back(0); }
};

// The six records form one top-level list. "$secret" is missing from the listing while kinds 4, 6
// and 9 are shown as "<ip>", "<CR>" and "<?>".
TEST(Parser, HandMadeTableCoversHiddenReservedAndEmptyLists) {
    TableBuilder b;
    b.node(20, 1, 0xFFFFFF, "h", "$secret");
    b.node(21, 1, 0xFFFFFF, "go on", "go");
    b.node(22, 4, 0xFFFFFF, "an ip");
    b.node(23, 6, 0xFFFFFF, "end");
    b.node(24, 9, 0xFFFFFF, "odd");
    size_t hole = b.node(25, 1, 0xFFFFFF, "nothing after", "hole");
    b.endList();
    // hole's child is pointed at the offset where the next endList writes its zero, making a list
    // with no records.
    b.setChild(hole, uint32_t(b.bytes.size()));
    b.endList();  // the empty list

    RecordingExecutor executor;
    velCliThread t(b.bytes.data(), &executor, nullptr, 4096);
    t.clearAfterHelp = true;

    EXPECT_EQ(t.runText("?"), "\r\n" + listingLine("go", "go on") + listingLine("<ip>", "an ip") +
                                  listingLine("<CR>", "end") + listingLine("<?>", "odd") +
                                  listingLine("hole", "nothing after") + "# ");
    // None of these lines is run; each one gets the editor's refusal message.
    for (const char* line : {"$secret\n", "$\n", "1.2.3.4\n", "hole x\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(t.runText(line).find("Unambigious command!\r\n"), std::string::npos);
    }
    EXPECT_TRUE(executor.lines.empty());
    // "hole" alone is accepted and run with one entry, id 25, even though its empty child list can
    // never be satisfied.
    t.runText("hole\n");  // an incomplete line still executes
    ASSERT_EQ(executor.lines.size(), 1u);
    EXPECT_EQ(ids(executor.lines[0]), std::vector<unsigned>{25});
}

}  // namespace
