// Build-time tool: reads the readable grammar listing (cli/grammar.txt) and writes the
// C++ source of the CommandGrammar byte table. Given the token names (cli/TokenIds.h) as
// well, it fails when the listing uses an id that has no name, or a name is never used:
// the executor reads lines only through those names.
//
// Record layout (big-endian): length(1) token(2) kind(1) child(3) helpLength(1) help
// [keywordLength(1) keyword [value(2)]]; every list ends with a zero byte, the root list
// sits at offset 0, child 0xFFFFFF ends the command.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Kind values are written unchanged as the record's kind byte; a keyword line with "=VALUE"
// becomes ValueKeyword.
enum Kind : uint8_t { Keyword = 1, String = 2, Number = 3, Word = 5, ValueKeyword = 7 };

// Child offset meaning the command ends here; encode rejects tables whose size reaches it, so no
// list offset can equal it.
constexpr uint32_t kEnds = 0xFFFFFF;
constexpr int kNoList = -1;
constexpr int kRootList = 0;

struct Node {
    Kind kind = Keyword;
    unsigned token = 0;
    unsigned value = 0;
    std::string keyword;
    std::string help;
    int child = kNoList;      // list index once resolved
    std::string childLetter;  // a shared list named elsewhere
    int line = 0;
};

struct Grammar {
    std::vector<Node> nodes;
    std::vector<std::vector<int>> lists;  // node indices per list, list 0 is the root
};

[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", where.c_str(), line, what.c_str());
    std::exit(1);
}

// One parsed line of the listing.
struct Line {
    int depth = 0;
    Node node;
    enum { None, Root, Opens, Refers } arrow = None;
    std::string letter;
};

// Takes only plain decimal digits, so signs, blanks and hex fail; e.g. "12" with max 0xFFFF gives
// 12, and "70000" fails as out of range.
unsigned parseNumber(const std::string& text, const std::string& file, int line, unsigned max) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        fail(file, line, "expected a decimal number, got '" + text + "'");
    unsigned long v = std::stoul(text);
    if (v > max) fail(file, line, "number out of range: " + text);
    return static_cast<unsigned>(v);
}

// Reads one line of the form name #TOKEN [=VALUE] "help" [-> target]; e.g. `  show #12 =3 "Show
// it" -> A:` gives depth 1, keyword show, token 12, value 3, kind ValueKeyword, and opens list A.
Line parseLine(const std::string& text, const std::string& file, int lineNo) {
    Line out;
    out.node.line = lineNo;
    size_t indent = text.find_first_not_of(' ');
    if (indent % 2) fail(file, lineNo, "indentation must be a multiple of two blanks");
    out.depth = static_cast<int>(indent / 2);

    size_t nameEnd = text.find(' ', indent);
    if (nameEnd == std::string::npos) fail(file, lineNo, "missing token id");
    std::string name = text.substr(indent, nameEnd - indent);
    if (name == "<string>") out.node.kind = String;
    else if (name == "<number>") out.node.kind = Number;
    else if (name == "<word>") out.node.kind = Word;
    else if (name.front() == '<') fail(file, lineNo, "unknown argument kind " + name);
    else out.node.keyword = name;

    size_t pos = nameEnd + 1;
    if (text.compare(pos, 1, "#") != 0) fail(file, lineNo, "expected #TOKEN");
    size_t tokenEnd = text.find(' ', pos);
    if (tokenEnd == std::string::npos) fail(file, lineNo, "missing help text");
    out.node.token = parseNumber(text.substr(pos + 1, tokenEnd - pos - 1), file, lineNo, 0xFFFF);
    pos = tokenEnd + 1;

    // The optional value follows the token after one blank and is allowed only on keywords, not on
    // argument kinds.
    if (text.compare(pos, 1, "=") == 0) {
        if (out.node.kind != Keyword) fail(file, lineNo, "only keywords carry a value");
        size_t valueEnd = text.find(' ', pos);
        if (valueEnd == std::string::npos) fail(file, lineNo, "missing help text");
        out.node.value =
            parseNumber(text.substr(pos + 1, valueEnd - pos - 1), file, lineNo, 0xFFFF);
        out.node.kind = ValueKeyword;
        pos = valueEnd + 1;
    }

    if (text.compare(pos, 1, "\"") != 0) fail(file, lineNo, "expected a quoted help text");
    size_t helpEnd = text.find('"', pos + 1);
    if (helpEnd == std::string::npos) fail(file, lineNo, "unterminated help text");
    out.node.help = text.substr(pos + 1, helpEnd - pos - 1);
    std::string rest = text.substr(helpEnd + 1);

    if (rest.empty()) return out;
    if (rest.compare(0, 4, " -> ") != 0) fail(file, lineNo, "unexpected text after help: " + rest);
    std::string target = rest.substr(4);
    // "root" leads back to the root list, "A:" opens a list named by one capital letter under this
    // node, and "A" leads to a list opened elsewhere.
    if (target == "root") {
        out.arrow = Line::Root;
    } else if (target.size() == 2 && target[1] == ':' &&
               std::isupper(static_cast<unsigned char>(target[0]))) {
        out.arrow = Line::Opens;
        out.letter = target.substr(0, 1);
    } else if (target.size() == 1 && std::isupper(static_cast<unsigned char>(target[0]))) {
        out.arrow = Line::Refers;
        out.letter = target;
    } else {
        fail(file, lineNo, "bad arrow target: " + target);
    }
    return out;
}

// Blank lines and lines with ';' in the first column are ignored; a ';' after indentation is
// parsed as a name.
bool skippable(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos || text[0] == ';';
}

// Parses every line first, then places nodes into lists by indentation, since whether a node has
// children shows only in the next line's depth; letter references are resolved last.
Grammar readGrammar(const std::string& file) {
    std::ifstream in(file);
    if (!in) fail(file, 0, "cannot open");
    std::vector<Line> lines;
    std::string text;
    for (int lineNo = 1; std::getline(in, text); ++lineNo) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!skippable(text)) lines.push_back(parseLine(text, file, lineNo));
    }

    Grammar g;
    g.lists.emplace_back();            // root
    // open[d] is the list that receives nodes at depth d; it grows when a node gets children and
    // is cut back when a later line is less indented.
    std::vector<int> open{kRootList};  // list at each depth
    std::map<std::string, int> named;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        // e.g. a depth-2 line right after a depth-0 line fails, since open then holds just two
        // lists.
        if (l.depth >= static_cast<int>(open.size()))
            fail(file, l.node.line, "indented deeper than the node above");
        open.resize(l.depth + 1);
        int index = static_cast<int>(g.nodes.size());
        g.nodes.push_back(l.node);
        g.lists[open.back()].push_back(index);
        Node& node = g.nodes.back();

        // A node has children exactly when the next line is indented deeper; it then gets a fresh
        // list, so it cannot also lead to root or to a named list.
        bool hasChildren = i + 1 < lines.size() && lines[i + 1].depth > l.depth;
        if (hasChildren && (l.arrow == Line::Root || l.arrow == Line::Refers))
            fail(file, l.node.line, "a node with nodes under it cannot lead elsewhere");
        if (!hasChildren && l.arrow == Line::Opens)
            fail(file, l.node.line, "list " + l.letter + " is opened but empty");
        if (l.arrow == Line::Root) node.child = kRootList;
        if (l.arrow == Line::Refers) node.childLetter = l.letter;
        if (hasChildren) {
            node.child = static_cast<int>(g.lists.size());
            g.lists.emplace_back();
            open.push_back(node.child);
            if (l.arrow == Line::Opens && !named.emplace(l.letter, node.child).second)
                fail(file, l.node.line, "list " + l.letter + " opened twice");
        }
    }
    // Resolved only after all lines, so "-> A" may come before the line that opens A.
    for (Node& node : g.nodes) {
        if (node.childLetter.empty()) continue;
        auto it = named.find(node.childLetter);
        if (it == named.end())
            fail(file, node.line, "list " + node.childLetter + " is never opened");
        node.child = it->second;
    }
    return g;
}

// "constexpr uint16_t Name = 12;" lines; a NameFirst/NameLast pair names the ids between.
std::map<std::string, unsigned> readTokenNames(const std::string& file) {
    std::ifstream in(file);
    if (!in) fail(file, 0, "cannot open");
    const std::string lead = "constexpr uint16_t ";
    std::map<std::string, unsigned> names;
    std::string text;
    for (int lineNo = 1; std::getline(in, text); ++lineNo) {
        // Only lines starting in the first column with exactly this text are read; e.g. "constexpr
        // uint16_t Exit = 12;" gives Exit = 12, and a repeated name overwrites the earlier one.
        if (text.compare(0, lead.size(), lead) != 0) continue;
        size_t eq = text.find(" = ", lead.size()), end = text.find(';', eq);
        if (eq == std::string::npos || end == std::string::npos)
            fail(file, lineNo, "unreadable name");
        names[text.substr(lead.size(), eq - lead.size())] =
            parseNumber(text.substr(eq + 3, end - eq - 3), file, lineNo, 0xFFFF);
    }
    return names;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // s must be strictly longer than tail, so a name that is just "First" or "Last" is not a range
    // end.
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every id the names cover: single names, and First..Last ranges in full.
std::map<unsigned, std::string> namedIds(const std::map<std::string, unsigned>& names) {
    std::map<unsigned, std::string> ids;
    for (const auto& [name, id] : names) {
        ids.emplace(id, name);
        if (!endsWith(name, "First")) continue;
        // e.g. MoveFirst = 10 and MoveLast = 14 name ids 10 to 14; a First without its Last names
        // only its own id, and emplace keeps the first name seen per id.
        auto last = names.find(name.substr(0, name.size() - 5) + "Last");
        for (unsigned v = id; last != names.end() && v <= last->second; ++v) ids.emplace(v, name);
    }
    return ids;
}

// Checks both ways: each node's token must be named, directly or inside a range, and each name not
// ending in Last must be some node's token, so a First counts as used only when its own id is.
void checkTokenNames(const Grammar& g, const std::string& file, const std::string& namesFile) {
    const std::map<std::string, unsigned> names = readTokenNames(namesFile);
    const std::map<unsigned, std::string> ids = namedIds(names);
    std::map<unsigned, bool> used;
    for (const Node& n : g.nodes) {
        if (!ids.count(n.token))
            fail(file, n.line,
                 "token #" + std::to_string(n.token) + " has no name in " + namesFile);
        used[n.token] = true;
    }
    for (const auto& [name, id] : names) {
        if (!used.count(id) && !endsWith(name, "Last"))
            fail(namesFile, 0,
                 name + " (#" + std::to_string(id) + ") is used by no node of " + file);
    }
}

// Eight fixed bytes plus the help; keywords add a length byte and the text, value keywords two
// more; e.g. keyword "show", help "Show it" is 8 + 7 + 1 + 4 = 20, or 22 with a value.
size_t recordSize(const Node& n) {
    size_t size = 8 + n.help.size();
    if (n.kind == Keyword || n.kind == ValueKeyword) size += 1 + n.keyword.size();
    if (n.kind == ValueKeyword) size += 2;
    return size;
}

std::vector<uint8_t> encode(const Grammar& g, const std::string& file) {
    // First pass fixes each list's offset, one zero byte per list included, so child offsets to
    // later lists are known; e.g. a root of 20- and 13-byte records puts list 1 at 34.
    std::vector<uint32_t> offsets;
    uint32_t at = 0;
    for (const auto& list : g.lists) {
        offsets.push_back(at);
        for (int i : list) {
            const Node& n = g.nodes[i];
            if (n.help.size() > 255 || n.keyword.size() > 255 || recordSize(n) > 255)
                fail(file, n.line, "record longer than 255 bytes");
            at += static_cast<uint32_t>(recordSize(n));
        }
        at += 1;
    }
    if (at >= kEnds) fail(file, 0, "table too large for 24-bit offsets");

    std::vector<uint8_t> out;
    auto put16 = [&](unsigned v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    };
    for (const auto& list : g.lists) {
        for (int i : list) {
            const Node& n = g.nodes[i];
            uint32_t child = n.child == kNoList ? kEnds : offsets[n.child];
            out.push_back(static_cast<uint8_t>(recordSize(n)));
            put16(n.token);
            out.push_back(n.kind);
            out.push_back(static_cast<uint8_t>(child >> 16));
            out.push_back((child >> 8) & 0xFF);
            out.push_back(child & 0xFF);
            out.push_back(static_cast<uint8_t>(n.help.size()));
            out.insert(out.end(), n.help.begin(), n.help.end());
            if (n.kind == Keyword || n.kind == ValueKeyword) {
                out.push_back(static_cast<uint8_t>(n.keyword.size()));
                out.insert(out.end(), n.keyword.begin(), n.keyword.end());
            }
            if (n.kind == ValueKeyword) put16(n.value);
        }
        out.push_back(0);
    }
    return out;
}

// Sixteen decimal byte values per row, each followed by a comma, including the last; the header
// gives the list and node counts.
std::string writeSource(const std::vector<uint8_t>& bytes, const Grammar& g) {
    std::ostringstream s;
    s << "// Generated from cli/grammar.txt by velmo_grammar_gen; edit the listing, not this.\n"
      << "// " << g.lists.size() << " node lists, " << g.nodes.size() << " nodes.\n"
      << "#include \"cli/CommandGrammar.h\"\n\n"
      << "const uint8_t CommandGrammar[] = {\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        s << (i % 16 == 0 ? "    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
        if (i % 16 == 15 || i + 1 == bytes.size()) s << '\n';
    }
    s << "};\n\nconst size_t CommandGrammarSize = sizeof CommandGrammar;\n";
    return s.str();
}

}  // namespace

// Exits 2 on bad usage, 1 on any error; names are checked before encoding, and the stream is
// checked after close so a failed flush is reported.
int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s grammar.txt CommandGrammar.cpp [TokenIds.h]\n", argv[0]);
        return 2;
    }
    Grammar g = readGrammar(argv[1]);
    if (argc == 4) checkTokenNames(g, argv[1], argv[3]);
    std::vector<uint8_t> bytes = encode(g, argv[1]);
    std::string source = writeSource(bytes, g);
    std::ofstream out(argv[2], std::ios::binary);
    out << source;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
