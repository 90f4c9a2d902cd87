#pragma once
// Characters of the input line as a terminal shows them: a UTF-8 sequence (a lead byte
// and its continuation bytes) is one character in one column, so the cursor keys,
// backspace and Ctrl-W step over it whole and the echo moves back one column for it.
// A byte that belongs to no complete sequence counts as one character of its own.
#include <cstddef>

namespace line_chars {

inline bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the sequence this byte starts: 2 to 4 for a lead byte, 1 for anything else.
inline unsigned sequenceLength(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 1;
}

// End of the character that starts at `pos` (< length).
inline unsigned charEnd(const char* line, unsigned pos, unsigned length) {
    const unsigned n = sequenceLength(line[pos]);
    if (n == 1 || pos + n > length) return pos + 1;
    for (unsigned i = 1; i < n; ++i)
        if (!isContinuation(line[pos + i])) return pos + 1;
    return pos + n;
}

// Start of the character that ends at `pos` (> 0).
inline unsigned charStart(const char* line, unsigned pos) {
    unsigned start = pos - 1;
    while (start > 0 && pos - start < 4 && isContinuation(line[start])) --start;
    return sequenceLength(line[start]) == pos - start && charEnd(line, start, pos) == pos ? start
                                                                                          : pos - 1;
}

// Characters in [from, to).
inline unsigned charCount(const char* line, unsigned from, unsigned to) {
    unsigned count = 0;
    for (unsigned i = from; i < to; i = charEnd(line, i, to)) ++count;
    return count;
}

// Whether the byte at `pos` ends a character, or leaves a sequence waiting for more bytes.
inline bool endsCharacter(const char* line, unsigned pos) {
    if (sequenceLength(line[pos]) > 1) return false;
    if (!isContinuation(line[pos])) return true;
    unsigned start = pos;
    while (start > 0 && pos - start < 3 && isContinuation(line[start])) --start;
    return sequenceLength(line[start]) <= pos + 1 - start;
}

}  // namespace line_chars
