// The line editor: characters arrive one at a time as a terminal would send them; the
// input line is edited in place and every change is echoed through write.
#include "cli/cli.h"

#include "cli/LineChars.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using line_chars::charCount;
using line_chars::charEnd;
using line_chars::charStart;

namespace {
// Sent once per character to move the terminal's cursor one column left; writeBackspaces repeats
// it.
constexpr char kBackspace = 8;

template <typename T>
T* allocateOrAbort(size_t count) {
    // The trailing () zero-fills the array, so lineBuffer starts as an empty string and every
    // token starts zeroed; a failed allocation aborts, so the members are never null.
    T* p = new (std::nothrow) T[count]();
    if (!p) std::abort();
    return p;
}
}  // namespace

cli::cli(const uint8_t* grammarTable)
    : grammar(grammarTable),
      lineBuffer(allocateOrAbort<char>(kMaxLine)),
      tokens(allocateOrAbort<MatchedToken>(kMaxMatchedTokens)) {}

cli::~cli() {
    delete[] lineBuffer;
    delete[] tokens;
}

// The buffer is static, so every instance shares it. Output past 2046 bytes is cut, and strlen is
// used rather than n because vsnprintf returns the uncut length. A formatting error (negative n)
// writes nothing.
void cli::print(const char* format, ...) {
    static char buffer[2047];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    write(buffer, std::strlen(buffer));
}

void cli::writeText(const char* text) { write(text, std::strlen(text)); }

void cli::writePrompt() { write(prompt, strnlen(prompt, sizeof prompt - 1)); }

// After each byte the line is terminated again, and lineTooLong is cleared once the line is empty,
// so a line killed with Ctrl-U stops blocking the next one.
void cli::feed(const char* data, size_t count, bool lfIsEnter) {
    for (size_t i = 0; i < count; ++i) {
        handleChar(static_cast<unsigned char>(data[i]), lfIsEnter);
        lineBuffer[lineLength] = 0;
        if (lineLength == 0) lineTooLong = false;
    }
}

void cli::handleChar(unsigned char c, bool lfIsEnter) {
    switch (c) {
    case 1: moveToStart(); break;
    case 2:
        if (cursor > 0) stepBack();
        break;
    case 3:
    case 21: killLine(); break;
    case 4: deleteUnderCursor(); break;
    // Moves to the end by echoing the bytes from the cursor onward, which redraws whole UTF-8
    // characters.
    case 5:
        while (cursor < lineLength) write(&lineBuffer[cursor++], 1);
        break;
    case 6:
        if (cursor < lineLength) {
            const unsigned end = charEnd(lineBuffer, cursor, lineLength);
            write(lineBuffer + cursor, end - cursor);
            cursor = end;
        }
        break;
    case 8:
    case 127:
        if (cursor > 0) {
            stepBack();
            deleteUnderCursor();
        }
        break;
    // Tab and '?' parse without executing, and '?' is never inserted, so it cannot appear in a
    // line.
    case 9: parseLine(ParseComplete); break;
    case 10:
        if (lfIsEnter) enter();
        break;
    case 11: killToEnd(); break;
    case 13: enter(); break;
    case 23: deleteWordBefore(); break;
    case '?': parseLine(ParseHelp); break;
    default:
        // Bytes of 128 and above are kept: file names are bytes, often UTF-8.
        if (c >= 32) insertChar(static_cast<char>(c));
        break;
    }
}

void cli::insertChar(char c) {
    // With maxLine 2048, a line of 2045 bytes takes one more byte to reach 2046; at 2046 the check
    // 2048 >= 2048 refuses the byte and marks the line.
    if (lineLength + 2 >= maxLine) {
        lineTooLong = true;
        return;
    }
    unsigned after = lineLength - cursor;
    std::memmove(lineBuffer + cursor + 1, lineBuffer + cursor, after);
    lineBuffer[cursor] = c;
    ++lineLength;
    lineBuffer[lineLength] = 0;
    // The first bytes of a UTF-8 sequence go out alone; the rest of the line is redrawn
    // once the character is whole, so the terminal never sees half of one before it.
    if (!line_chars::endsCharacter(lineBuffer, cursor)) {
        write(&c, 1);
    } else {
        // Writes the new character and the tail, then backs up one column per tail character:
        // inserting 'x' before "ab" writes "xab" and two backspaces.
        write(lineBuffer + cursor, after + 1);
        writeBackspaces(charCount(lineBuffer, cursor + 1, lineLength));
    }
    ++cursor;
}

void cli::writeBackspaces(unsigned count) {
    for (unsigned i = 0; i < count; ++i) write(&kBackspace, 1);
}

// Needs cursor > 0; jumps over a whole character but sends one backspace, since it fills one
// column.
void cli::stepBack() {
    cursor = charStart(lineBuffer, cursor);
    write(&kBackspace, 1);
}

void cli::deleteUnderCursor() {
    if (lineLength == 0 || cursor >= lineLength) return;
    // Counted before the removal, so it includes the deleted character. For "abc" with the cursor
    // on 'b' it is 2: "c" and a blank go out, then two backspaces.
    const unsigned columns = charCount(lineBuffer, cursor, lineLength);
    const unsigned width = charEnd(lineBuffer, cursor, lineLength) - cursor;
    std::memmove(lineBuffer + cursor, lineBuffer + cursor + width, lineLength - cursor - width);
    lineLength -= width;
    lineBuffer[lineLength] = 0;
    write(lineBuffer + cursor, lineLength - cursor);
    write(" ", 1);
    writeBackspaces(columns);
}

void cli::moveToStart() {
    while (cursor > 0) stepBack();
}

// Blanks the columns from the cursor to the end and backs up before truncating; when the cursor is
// already at the end, nothing is echoed.
void cli::killToEnd() {
    const unsigned k = charCount(lineBuffer, cursor, lineLength);
    if (k == 0) return;
    for (unsigned i = 0; i < k; ++i) write(" ", 1);
    writeBackspaces(k);
    lineLength = cursor;
    lineBuffer[lineLength] = 0;
}

void cli::killLine() {
    // Starting from column 0 lets killToEnd blank the whole line.
    moveToStart();
    killToEnd();
}

void cli::clearLine() {
    lineLength = 0;
    cursor = 0;
    lineBuffer[0] = 0;
    lineTooLong = false;
}

void cli::deleteWordBefore() {
    // Blanks before the cursor go first, then the word itself; each removal redraws the tail.
    auto eraseBack = [this] {
        stepBack();
        deleteUnderCursor();
    };
    while (cursor > 0 && lineBuffer[cursor - 1] == ' ') eraseBack();
    while (cursor > 0 && lineBuffer[cursor - 1] != ' ') eraseBack();
}

void cli::enter() {
    writeText("\r\n");
    cursor = lineLength;
    // An empty line only gets a new prompt and is not counted as rejected.
    if (lineLength == 0) {
        writePrompt();
        return;
    }
    if (lineTooLong) {
        clearLine();
        ++rejectedLines;
        print("Line longer than %u characters, not run\r\n", maxLine - 2);
        writePrompt();
        return;
    }
    // parseLine works on its own copy, so clearing afterwards is fine, and it also drops any
    // partial line that text fed during execute left behind.
    bool parsed = parseLine(ParseExecute);
    clearLine();
    if (!parsed) {
        ++rejectedLines;
        writeText("Unambigious command!\r\n");
    }
    writePrompt();
}
