// The compiled grammar table: its record format, its shape, and that decoding it gives
// back exactly the readable listing it was built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandGrammar.h"
#include "cli/GrammarNode.h"

namespace {

// List starts found by reading the table front to back.
std::vector<uint32_t> scanListStarts() {
    // Each record's first byte is its length and a zero byte closes a list, so stepping by length
    // walks the table from list to list, each list beginning right after the previous one's zero.
    std::vector<uint32_t> starts;
    size_t at = 0;
    while (at < CommandGrammarSize) {
        starts.push_back(uint32_t(at));
        while (at < CommandGrammarSize && CommandGrammar[at] != 0) at += CommandGrammar[at];
        at += 1;  // the list's closing zero
    }
    // A last record whose length runs past the end leaves at beyond the size.
    EXPECT_EQ(at, CommandGrammarSize) << "the last list must end at the table's end";
    return starts;
}

// Eight header bytes and the help text, plus a length byte and the text for keywords and two value
// bytes for value keywords; the encoder test's records give 13, 9, 8 and 14 this way.
size_t expectedRecordLength(const GrammarNode& n) {
    size_t length = 8 + n.help().size();
    if (n.isKeyword()) length += 1 + n.keyword().size();
    if (n.kind() == NodeValueKeyword) length += 2;
    return length;
}

TEST(GrammarTable, RecordsAreWellFormedAndChildrenPointAtListStarts) {
    // These counts pin the shipped table, so any change to the listing must update them along with
    // the decode test.
    EXPECT_EQ(CommandGrammarSize, 12791u);
    std::vector<uint32_t> starts = scanListStarts();
    std::set<uint32_t> startSet(starts.begin(), starts.end());
    EXPECT_EQ(starts.size(), 153u);

    size_t nodes = 0;
    for (uint32_t start : starts) {
        for (GrammarNode n : NodeListView{CommandGrammar, start}) {
            ++nodes;
            SCOPED_TRACE(std::string(n.displayName()));
            EXPECT_EQ(n.length(), expectedRecordLength(n));
            EXPECT_TRUE(n.kind() == NodeKeyword || n.kind() == NodeValueKeyword ||
                        n.kind() == NodeString || n.kind() == NodeNumber || n.kind() == NodeWord);
            EXPECT_FALSE(n.hidden());
            // A child is either the command end or the start of some list, never an offset inside
            // one.
            if (n.child() != kCommandEnds) {
                EXPECT_TRUE(startSet.count(n.child())) << n.child();
            }
        }
    }
    EXPECT_EQ(nodes, 350u);
}

TEST(GrammarTable, WalkFromTheRootReachesEveryListAndNode) {
    // Depth-first from the root list at 0; the seen set walks shared and looping lists once, so
    // reaching all 153 starts and 350 nodes shows that no list is unreachable.
    std::set<uint32_t> seen{0};
    std::vector<uint32_t> pending{0};
    size_t nodes = 0;
    while (!pending.empty()) {
        uint32_t list = pending.back();
        pending.pop_back();
        for (GrammarNode n : NodeListView{CommandGrammar, list}) {
            ++nodes;
            uint32_t child = n.child();
            // Any child that is neither the end marker nor inside the table stops the walk at
            // once.
            ASSERT_TRUE(child == kCommandEnds || child < CommandGrammarSize);
            if (child != kCommandEnds && seen.insert(child).second) pending.push_back(child);
        }
    }
    EXPECT_EQ(seen.size(), 153u);
    EXPECT_EQ(nodes, 350u);
}

// Writes the table back in the listing's own notation: shared and looping lists get
// letters in order of first appearance.
class ListingWriter {
public:
    // How often each list is a child decides how write renders it: inline when referenced once, by
    // letter otherwise.
    ListingWriter() {
        for (uint32_t start : scanListStarts())
            for (GrammarNode n : NodeListView{CommandGrammar, start})
                if (n.child() != kCommandEnds) ++references_[n.child()];
    }
    std::string write() {
        writeList(0, 0);
        return out_.str();
    }

private:
    // Traced on the encoder test's listing: list A is the child of 'go' and of 'up', so 'go'
    // writes '-> A:' and opens it nested, and 'up' later writes '-> A' only.
    void writeList(uint32_t list, int depth) {
        for (GrammarNode n : NodeListView{CommandGrammar, list}) {
            out_ << std::string(2 * depth, ' ') << n.displayName() << " #" << n.tokenId();
            if (n.kind() == NodeValueKeyword) out_ << " =" << n.value();
            out_ << " \"" << n.help() << '"';
            uint32_t child = n.child();
            if (child == kCommandEnds) {
                out_ << '\n';
            } else if (child == kRootList) {
                out_ << " -> root\n";
            } else if (references_[child] == 1) {
                out_ << '\n';
                writeList(child, depth + 1);
            } else if (letters_.count(child)) {
                out_ << " -> " << letters_[child] << '\n';
            } else {
                // Letters follow first appearance in this depth-first order, which is the order
                // lettersInOrder gives the file's letters.
                char letter = char('A' + letters_.size());
                letters_[child] = letter;
                out_ << " -> " << letter << ":\n";
                writeList(child, depth + 1);
            }
        }
    }
    std::map<uint32_t, int> references_;
    std::map<uint32_t, char> letters_;
    std::ostringstream out_;
};

// The table keeps no list names, so the listing's letters are renamed into the order in
// which its lists open ("A" first), as the writer names them.
std::string lettersInOrder(const std::string& line, std::map<char, char>& renamed) {
    // Lines without an arrow, with nothing after it, or returning to root come back unchanged.
    const size_t arrow = line.rfind(" -> ");
    if (arrow == std::string::npos || arrow + 5 > line.size() ||
        line.compare(arrow + 4, 4, "root") == 0)
        return line;
    const char letter = line[arrow + 4];
    // An opening ends in the letter and ':'; if the file first opens 'Q', then 'Q:' becomes 'A:'
    // and every later '-> Q' becomes '-> A'.
    const bool opens = line.size() == arrow + 6 && line[arrow + 5] == ':';
    if (opens) renamed.emplace(letter, static_cast<char>('A' + renamed.size()));
    const auto found = renamed.find(letter);
    if (found == renamed.end()) return line;  // refers to a list not opened yet: left as is
    std::string out = line;
    out[arrow + 4] = found->second;
    return out;
}

std::string listingWithoutComments() {
    // Blank lines and lines starting with ';' are skipped, as the encoder skips them.
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/cli/grammar.txt");
    EXPECT_TRUE(in.good());
    std::string line, out;
    std::map<char, char> renamed;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != ';') out += lettersInOrder(line, renamed) + "\n";
    return out;
}

TEST(GrammarTable, DecodesBackToTheReadableListing) {
    std::string decoded = ListingWriter().write();
    std::string listing = listingWithoutComments();
    // One listing line per node, so 350 matches the count the table walks found.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 350);
    // Compare line by line so that a difference names its line.
    std::istringstream a(decoded), b(listing);
    std::string x, y;
    // Driven by the listing; the decoded text is then checked to have nothing left.
    for (int line = 1; std::getline(b, y); ++line) {
        ASSERT_TRUE(std::getline(a, x)) << "decoded table ends before listing line " << line;
        ASSERT_EQ(x, y) << "listing line " << line;
    }
    EXPECT_FALSE(std::getline(a, x)) << "decoded table has more than the listing";
}

// A few nodes checked straight against the bytes, independent of the listing file.
TEST(GrammarTable, KnownNodesAndOddHelpTextsAreStoredExactly) {
    struct Want {
        std::vector<std::string> path;  // keywords from the root, "<number>" etc. for arguments
        unsigned token;
        unsigned kind;
        unsigned value;
        std::string help;
    };
    const std::vector<Want> wants = {
        {{"camera"}, 3, NodeKeyword, 0, "Alter camera position and orientation"},
        {{"camera", "advance"}, 14, NodeKeyword, 0, "Walk forward in current yaw direction"},
        {{"delay", "<number>"}, 2, NodeNumber, 0, "Delay in milliseconds"},
        {{"view", "switch", "fourview"},
         49,
         NodeValueKeyword,
         6,
         "Three orthogonal views + perspective"},
        {{"view", "zoom", "current"}, 51, NodeValueKeyword, 255, "Current view"},
        {{"model", "load"}, 61, NodeValueKeyword, 255, "Load model into next available slot"},
        {{"set", "nvm", "alpha"}, 1, NodeKeyword, 0, ""},
        {{"model", "<number>", "nvm", "show", "prev-match"},
         140,
         NodeKeyword,
         0,
         "Highlight previous match "},
        {{"model", "<number>", "nvm", "hide", "spatial-points"},
         137,
         NodeKeyword,
         0,
         "Hide3d points seen by this camera"},
        {{"flag", "set", "only-nvm-images"}, 185, NodeValueKeyword, 32, "Only display NVM  images"},
        {{"camera", "capture", "<string>"}, 4, NodeString, 0, "File name"},
        {{"model", "<number>", "nvm", "camera", "<word>"},
         155,
         NodeWord,
         0,
         "Camera index or file name"},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.path.back());
        uint32_t list = 0;
        const uint8_t* found = nullptr;
        // Each step looks the name up by displayName in the current list, then follows that node's
        // child; the last record found is the one checked.
        for (const std::string& step : w.path) {
            found = nullptr;
            for (GrammarNode n : NodeListView{CommandGrammar, list})
                if (n.displayName() == step) {
                    found = n.record;
                    break;
                }
            ASSERT_NE(found, nullptr) << step;
            list = GrammarNode{found}.child();
        }
        GrammarNode n{found};
        EXPECT_EQ(n.tokenId(), w.token);
        EXPECT_EQ(n.kind(), w.kind);
        EXPECT_EQ(n.value(), w.value);
        // Compared exactly, so trailing and doubled spaces in help texts stay as they are.
        EXPECT_EQ(n.help(), w.help);
    }
}

TEST(GrammarTable, LoopsAndReturnsToRootAreWhereTheLanguageNeedsThem) {
    auto child = [](uint32_t list, std::string_view name) {
        for (GrammarNode n : NodeListView{CommandGrammar, list})
            if (n.displayName() == name) return n.child();
        // A missing name is recorded as a failure and kCommandEnds returned, so the remaining
        // checks still run.
        ADD_FAILURE() << name;
        return kCommandEnds;
    };
    uint32_t cameraList = child(0, "camera");
    // 'slightly' returns to the camera list itself, so another camera word can follow it.
    EXPECT_EQ(child(cameraList, "slightly"), cameraList);
    // After a delay's number the walk goes back to the root list.
    EXPECT_EQ(child(child(0, "delay"), "<number>"), kRootList);
    uint32_t flags = child(child(0, "flag"), "set");
    // 'fix-lmb' loops back to the flag set list, while 'log' ends the command.
    EXPECT_EQ(child(flags, "fix-lmb"), flags);
    EXPECT_EQ(child(cameraList, "log"), kCommandEnds);
}

}  // namespace
