// Matching the input line against the grammar table: help listings, completion of
// keywords and execution of a parsed line, plus the lookups the executor reads with.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/GrammarNode.h"
#include "cli/LineChars.h"
#include "cli/cli.h"

// Private to one parse. Word arguments are cut out of `text` in place, and matched
// tokens point into it, so it has to outlive the call of execute.
struct cli::ParseState {
    char text[kMaxLine];
    unsigned length = 0;
    unsigned pos = 0;
    uint32_t list = kRootList;
    const uint8_t* matched = nullptr;  // node that matched the current word
    unsigned wordStart = 0;
    unsigned wordLength = 0;
    bool ambiguous = false;
};

namespace {
bool keywordMatches(const GrammarNode& node, const char* word, unsigned n) {
    std::string_view keyword = node.keyword();
    return n <= keyword.size() && !keyword.starts_with('$') &&
           std::memcmp(keyword.data(), word, n) == 0;
}
}  // namespace

void cli::appendToken(unsigned id, int32_t number, const char* text) {
    if (tokenCount >= kMaxMatchedTokens) return;
    MatchedToken& t = tokens[tokenCount++];
    t.id = static_cast<uint16_t>(id);
    t.flags = 0;
    t.index = static_cast<uint8_t>(tokenCount - 1);
    t.value.number = number;
    t.value.text = text;
}

// Tries every node of the current list against the current word; the first match is
// stored, a further keyword match only marks the word ambiguous.
bool cli::matchWord(ParseState& st) {
    char* word = st.text + st.wordStart;
    for (GrammarNode node : NodeListView{grammar, st.list}) {
        switch (node.kind()) {
        case NodeKeyword:
        case NodeValueKeyword:
            if (!keywordMatches(node, word, st.wordLength)) break;
            if (st.matched) {
                st.ambiguous = true;
                break;
            }
            appendToken(node.tokenId(), static_cast<int32_t>(node.value()), nullptr);
            st.matched = node.record;
            break;
        case NodeString:
            if (st.matched) break;
            appendToken(node.tokenId(), 0, word);
            st.matched = node.record;
            break;
        case NodeWord:
            if (st.matched) break;
            appendToken(node.tokenId(), 0, word);
            st.matched = node.record;
            if (word[st.wordLength] == ' ') {
                word[st.wordLength] = 0;
                st.wordLength += 1;
            }
            break;
        case NodeNumber: {
            char* end = nullptr;
            unsigned long number = std::strtoul(word, &end, 0);
            if (st.matched || end != word + st.wordLength) break;
            appendToken(node.tokenId(), static_cast<int32_t>(static_cast<uint32_t>(number)),
                        nullptr);
            st.matched = node.record;
            break;
        }
        default: break;  // ip, end and unknown kinds never match
        }
    }
    return st.matched != nullptr;
}

bool cli::parseLine(ParseMode mode) {
    ParseState st;
    tokenCount = 0;
    st.length = std::min(lineLength, kMaxLine - 2);
    std::memcpy(st.text, lineBuffer, st.length);
    st.text[st.length] = 0;

    bool endOfWords = true;
    while (true) {
        while (st.pos < st.length && st.text[st.pos] == ' ') ++st.pos;
        if (st.pos >= st.length) break;
        st.wordStart = st.pos;
        while (st.pos < st.length && st.text[st.pos] != ' ') ++st.pos;
        st.wordLength = st.pos - st.wordStart;
        st.matched = nullptr;
        st.ambiguous = false;
        if (NodeListView{grammar, st.list}.empty()) return false;

        matchWord(st);
        if (st.ambiguous) {
            if (mode == ParseExecute) return false;
            return printHelpList(st.list);
        }
        if (!st.matched) return false;

        uint32_t child = GrammarNode{st.matched}.child();
        if (child == kCommandEnds) {
            endOfWords = false;
            break;
        }
        st.list = child;
        st.pos = st.wordStart + st.wordLength;
        if (tokenCount >= kMaxMatchedTokens) break;
    }

    if (mode == ParseHelp) {
        if (endOfWords) printHelpList(st.list);
        return true;
    }
    if (mode == ParseComplete) {
        complete(st);
        return false;
    }
    for (unsigned i = 0; i < tokenCount; ++i) {
        tokens[i].flags = 0;
        tokens[i].index = static_cast<uint8_t>(i);
    }
    if (tokenCount > 0) tokens[tokenCount - 1].flags |= 1;
    execute();
    return true;
}

// Inserts at the cursor as if typed, so the echo and the length limit apply.
void cli::complete(const ParseState& st) {
    auto blankBeforeCursor = [this] { return cursor == 0 || lineBuffer[cursor - 1] == ' '; };
    if (!st.matched || blankBeforeCursor()) return;
    GrammarNode node{st.matched};
    unsigned n = st.wordLength;

    if (node.kind() == NodeString || node.kind() == NodeWord) {
        // The hook works on its own copy: extending the argument in place could run
        // past the end of the parse text.
        constexpr size_t kArgCapacity = 128;
        char argument[kArgCapacity];
        const char* from = st.text + st.wordStart;
        size_t len = strnlen(from, kArgCapacity - 1);
        std::memcpy(argument, from, len);
        argument[len] = 0;
        if (completeArgument(node.tokenId(), argument, kArgCapacity) != 0) {
            argument[kArgCapacity - 1] = 0;
            size_t total = std::strlen(argument);
            for (size_t i = n; i < total; ++i) {
                bool last = i + 1 == total;
                if (last && argument[i] == ' ' && lineBuffer[cursor] == ' ') break;
                insertChar(argument[i]);
            }
        }
    }
    if (blankBeforeCursor() || !node.isKeyword()) return;
    std::string_view keyword = node.keyword();
    for (size_t i = n; i < keyword.size(); ++i) insertChar(keyword[i]);
    if (lineBuffer[cursor] != ' ') insertChar(' ');
}

bool cli::printHelpList(uint32_t listOffset) {
    writeText("\r\n");
    std::string line;
    for (GrammarNode node : NodeListView{grammar, listOffset}) {
        if (node.hidden()) continue;
        std::string_view name = node.displayName();
        line.assign("  ");
        line.append(name);
        if (name.size() < 16) line.append(16 - name.size(), ' ');
        line.push_back(' ');
        line.append(node.help());
        line.append("\r\n");
        write(line.data(), line.size());
    }
    writePrompt();
    if (clearAfterHelp) {
        clearLine();
    } else {
        // Put the terminal's cursor back where the editor's cursor is.
        write(lineBuffer, lineLength);
        writeBackspaces(line_chars::charCount(lineBuffer, cursor, lineLength));
    }
    return true;
}

const MatchedToken* cli::findToken(unsigned id) const {
    unsigned count = std::min(tokenCount, kMaxMatchedTokens);
    for (unsigned i = 0; i < count; ++i)
        if (tokens[i].id == id) return &tokens[i];
    return nullptr;
}

const char* cli::tokenText(unsigned id, const char* fallback) const {
    const MatchedToken* t = findToken(id);
    return t && t->value.text ? t->value.text : fallback;
}
