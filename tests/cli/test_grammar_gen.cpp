// The build-time grammar encoder run on small listings: the bytes it writes for a valid
// one, and a clear message with the line number for a broken one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace {

// The encoder binary from the build tree, run as a separate process by encode.
const std::string kTool = std::string(VELMO_BINARY_DIR) + "/cli/velmo_grammar_gen";

struct Result {
    int status;
    std::string output;  // the generated source
    std::string errors;
};

// names: the text of a token-name header, or "" to encode without the check.
Result encode(const std::string& listing, const std::string& names = "") {
    const ScratchDir dir;
    std::string in = dir.write("grammar.txt", listing), out = dir.file("out.cpp"),
                err = dir.file("err.txt");
    std::string namesArg;
    if (!names.empty()) namesArg = " " + dir.write("TokenIds.h", names);
    // The tool takes the input, the output and an optional names header; stderr goes to a file,
    // and the status is -1 when the tool did not exit normally.
    int raw = std::system((kTool + " " + in + " " + out + namesArg + " 2>" + err).c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", ""};
    std::stringstream o, e;
    // A file the tool never wrote reads as empty, so a failed run gives empty output.
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    r.output = o.str();
    r.errors = e.str();
    return r;
}

// The numbers between the braces of the generated array.
std::vector<int> bytesOf(const std::string& source) {
    std::vector<int> out;
    // Only the span between the first '{' and the first '};' is read; commas become spaces so that
    // extraction yields every number.
    size_t open = source.find('{'), close = source.find("};");
    std::string body = source.substr(open + 1, close - open - 1);
    for (char& c : body)
        if (c == ',') c = ' ';
    std::istringstream s(body);
    for (int v; s >> v;) out.push_back(v);
    return out;
}

TEST(GrammarEncoder, WritesRecordsListsAndOffsets) {
    Result r = encode(
        "; a comment\n"
        "go #258 \"Go\" -> A:\n"
        "  <word> #3 \"\" -> root\n"
        "  up #4 =513 \"U\" -> A\n"
        "\n"
        "<number> #5 \"N\"\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    // Root list at 0: "go" (13 bytes), <number> (9), end. List A at 23: <word> (8),
    // "up" (14), end.
    const std::vector<int> expected = {13, 1, 2, 1, 0,   0,   23,  2, 'G', 'o', 2,   'g', 'o',  //
                                       9,  0, 5, 3, 255, 255, 255, 1, 'N',                      //
                                       0,                                                       //
                                       8,  0, 3, 5, 0,   0,   0,   0,                           //
                                       14, 0, 4, 7, 0,   0,   23,  1, 'U', 2,   'u', 'p', 2,
                                       1,  //
                                       0};
    // Traced per record: a length byte, the token id in two bytes high first (258 gives 1,2), a
    // kind byte, a three-byte child offset (23 for list A, 0 for root, 255,255,255 where the
    // command ends), the help length and text, then for keywords the keyword's length and text
    // and, for '=513', two value bytes 2,1; so "go" is 8 + 2 help + 1 + 2 keyword = 13.
    EXPECT_EQ(bytesOf(r.output), expected);
    EXPECT_NE(r.output.find("CommandGrammarSize"), std::string::npos);
}

TEST(GrammarEncoder, RejectsBrokenListingsWithTheirLine) {
    struct Case {
        const char* listing;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a #1 \"x\"\n   b #1 \"y\"\n", ":2: indentation"},
        {"a #1 \"x\"\n    b #1 \"y\"\n", ":2: indented deeper"},
        {"<ip> #1 \"x\"\n", ":1: unknown argument kind"},
        {"a #x \"x\"\n", ":1: expected a decimal number"},
        {"a #70000 \"x\"\n", ":1: number out of range"},
        {"a #1 x\n", ":1: expected a quoted help"},
        {"a #1 \"x\n", ":1: unterminated"},
        {"a #1 \"x\" -> B\n", ":1: list B is never opened"},
        {"a #1 \"x\" -> B:\n", ":1: list B is opened but empty"},
        {"a #1 \"x\" -> B:\n  b #1 \"\"\nc #1 \"\" -> B:\n  d #1 \"\"\n",
         ":3: list B opened twice"},
        {"a #1 \"x\" -> root\n  b #1 \"y\"\n", ":1: a node with nodes under it"},
        {"<word> #1 =3 \"x\"\n", ":1: only keywords carry a value"},
        {"a #1 \"x\" junk\n", ":1: unexpected text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        Result r = encode(c.listing);
        // Exit status 1 marks a rejected listing; the message is matched as a substring, its
        // ':line:' prefix included.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    }
    // 8 header bytes, 250 help bytes, the keyword's length byte and 'a' make 260, which a one-byte
    // length cannot hold.
    std::string longHelp = "a #1 \"" + std::string(250, 'h') + "\"\n";
    EXPECT_NE(encode(longHelp).errors.find(":1: record longer than 255 bytes"), std::string::npos);
}

TEST(GrammarEncoder, ChecksTokenIdsAgainstTheirNames) {
    const std::string names =
        "constexpr uint16_t Go = 1;\n"
        "constexpr uint16_t RowFirst = 5;  // rows 5..7\n"
        "constexpr uint16_t RowLast = 7;\n";
    const std::string listing = "go #1 \"\"\n  <word> #6 \"\"\n    <word> #5 \"\"\n";
    Result good = encode(listing, names);
    // Id 6 has no name of its own but lies between RowFirst and RowLast, and the listing is
    // accepted.
    EXPECT_EQ(good.status, 0) << good.errors;

    Result unnamed = encode(listing + "stop #9 \"\"\n", names);
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_NE(unnamed.errors.find(":4: token #9 has no name"), std::string::npos) << unnamed.errors;

    Result unused = encode(listing, names + "constexpr uint16_t Spare = 12;\n");
    // The reverse check also fails the run: a named id that no node uses.
    EXPECT_EQ(unused.status, 1);
    EXPECT_NE(unused.errors.find("Spare (#12) is used by no node"), std::string::npos)
        << unused.errors;
}

}  // namespace
