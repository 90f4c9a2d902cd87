#pragma once
// The terminal-style line editor and parser of the command language. A subclass says
// where output goes (write) and what a parsed line does (execute).
#include <cstddef>
#include <cstdint>

enum ParseMode { ParseHelp = 0, ParseComplete = 1, ParseExecute = 2 };

struct MatchedToken {
    uint16_t id;
    uint8_t flags;  // bit 0 on the last entry
    uint8_t index;  // position in the list
    // Both members are always set: number for number nodes and value keywords (0
    // otherwise), text for word and string nodes (null otherwise). Keeping them apart
    // lets any reader ask for either without reading a number as a pointer. Text
    // points into the parse copy and is valid only while execute runs.
    struct {
        int32_t number;
        const char* text;
    } value;
};

constexpr unsigned kMaxMatchedTokens = 64;
constexpr unsigned kMaxLine = 2048;  // a line holds at most 2046 characters

class cli {
public:
    explicit cli(const uint8_t* grammar);
    virtual ~cli();
    cli(const cli&) = delete;
    cli& operator=(const cli&) = delete;

    virtual void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void write(const char* bytes, size_t count) = 0;
    virtual int completeArgument(unsigned tokenId, char* text, size_t capacity) = 0;
    virtual void execute() = 0;

    // Subclasses: write receives every byte of echo, prompts and messages in order (it
    // must not feed text back in); print formats through write unless overridden;
    // completeArgument may extend the zero-terminated argument in text (capacity bytes)
    // for the given token and returns non-zero when it did (0 leaves the line alone);
    // execute runs with tokens[0..tokenCount) of a parsed line, which stay valid only
    // during the call, and may feed further text (scripts) to this same editor.

    // Takes characters as a terminal would send them: printable ones, and bytes of 128
    // and above (kept as they are: UTF-8 file names), edit the line with echo, control
    // keys edit or move (over whole UTF-8 characters), "?" lists help, Tab completes, and
    // a carriage return (or, with lfIsEnter, a line feed) is Enter, which parses and
    // executes the line, counts it in rejectedLines when it does not parse, and writes
    // the prompt. Escape, NUL and the other control bytes are ignored. Any bytes are
    // accepted; the line never grows past maxLine - 2 bytes, and a line that lost bytes
    // to that limit is refused at Enter.
    void feed(const char* data, size_t count, bool lfIsEnter);
    // Parses the current line in the given mode: Execute calls execute on success,
    // Help lists the choices, Complete extends the line. False when the line does not
    // match the grammar (silent: the caller says so).
    bool parseLine(ParseMode mode);
    // Writes the help line of every visible node of the list at that grammar offset,
    // then the prompt (and the line again unless clearAfterHelp); always true.
    bool printHelpList(uint32_t listOffset);
    // During execute: the first matched entry with that token id, or null; and that
    // entry's text, or fallback when it is missing or carries a number, not a text.
    const MatchedToken* findToken(unsigned id) const;
    const char* tokenText(unsigned id, const char* fallback) const;
    // Empties the input line (length and cursor 0) without echo.
    void clearLine();
    // Kills the input line as Ctrl-U does (with echo).
    void killLine();
    // Sends a zero-terminated text through write.
    void writeText(const char* text);

    const uint8_t* grammar;
    char* lineBuffer;
    static constexpr unsigned maxLine = kMaxLine;
    unsigned cursor = 0;
    unsigned lineLength = 0;
    char prompt[48] = "# ";
    MatchedToken* tokens;
    unsigned tokenCount = 0;
    bool clearAfterHelp = false;
    // Lines Enter could not parse or refused as too long, counted for callers that report
    // them (velmo-cli).
    unsigned rejectedLines = 0;
    // Characters were dropped from the current line because it was full: Enter refuses
    // it instead of running what is left (a cut file name would save under another
    // name). Cleared when the line is emptied.
    bool lineTooLong = false;

private:
    struct ParseState;
    void handleChar(unsigned char c, bool lfIsEnter);
    void insertChar(char c);
    void writeBackspaces(unsigned count);
    void stepBack();  // cursor one character left, with its backspace
    void deleteUnderCursor();
    void moveToStart();
    void killToEnd();
    void deleteWordBefore();
    void enter();
    void writePrompt();
    bool matchWord(ParseState& st);
    void appendToken(unsigned id, int32_t number, const char* text);
    void complete(const ParseState& st);
};
