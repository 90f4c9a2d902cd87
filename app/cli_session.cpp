/*
 * Builds the command-line session and feeds text to its command thread. The constructor lets
 * EngineWiring create the StdoutCliThread through a factory, keeping a raw pointer so that the
 * thread reference can be bound. It then sends log lines and status changes to stderr. runLine,
 * runScriptFile and runStream each reset the thread's capture before feeding and flush stdout
 * afterwards, which keeps command output ahead of later stderr lines.
 */
#include "app/cli_session.h"

#include <cstring>

#include "cli/CommandGrammar.h"
#include "cli/TokenIds.h"
#include "engine/MessageLog.h"
#include "engine/Scripts.h"
#include "render/velRenderer_Headless.h"

namespace {

// Drops lines above the chosen level, strips trailing CR and LF, and adds one line end of the
// session's kind. "x\r\n" is printed as "x\r\n" at the console and as "x\n" from a pipe. stdout is
// flushed first so that earlier command output stays ahead of the log line.
void echoLogLine(unsigned level, const char* text, void* user) {
    auto* session = static_cast<CliSession*>(user);
    if (level > session->options.logLevel) return;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s%s", static_cast<int>(n), text, session->lineEnd());
}

}  // namespace

void StdoutCliThread::write(const char* bytes, size_t count) {
    std::fwrite(bytes, 1, count, stdout);
    velCliThread::write(bytes, count);
}

void StdoutCliThread::execute() {
    if (findToken(tok::Exit)) exitRequested = true;
    velCliThread::execute();
}

CliSession::CliSession(const CliOptions& o)
    : options(o),
      renderer(makeCliRenderer(o)),
      wiring(*renderer,
             [this](CliController& controller) {
                 auto made = std::make_unique<StdoutCliThread>(CommandGrammar, &controller, nullptr,
                                                               EngineWiring::kCaptureBytes);
                 // Set while wiring is being constructed. thread is bound from it afterwards,
                 // which works because wiring is declared before thread in the class.
                 madeThread_ = made.get();
                 return made;
             }),
      engine(wiring.engine),
      thread(*madeThread_) {
    resetLog();
    setLogLevel(o.logLevel);
    setLogListener(echoLogLine, this);
    // Nothing paints headless: a capture draws the Engine's state first.
    renderer->engine = &engine;
    engine.statusListener = [this](const char* text) {
        std::fflush(stdout);
        std::fprintf(stderr, "status: %s%s", text, lineEnd());
    };
}

CliSession::~CliSession() {
    setLogListener(nullptr, nullptr);
    std::fflush(stdout);
}

void CliSession::runLine(const std::string& line) {
    thread.resetCapture();
    std::string text = line + "\n";
    thread.feed(text.data(), text.size(), true);
    std::fflush(stdout);
}

bool CliSession::runScriptFile(const std::string& path) {
    thread.resetCapture();
    // Empties any half-typed line so that the script's first line is not joined onto it. A
    // non-empty line after the run means the file ended without a line end.
    thread.killLine();
    bool opened = engine.runScript(path.c_str());
    if (opened && thread.lineLength > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "velmo-cli: %s: the last line has no line end and was not run%s",
                     path.c_str(), lineEnd());
    }
    std::fflush(stdout);
    return opened;
}

void CliSession::runStream(std::FILE* in) {
    char buffer[2048];
    size_t n;
    bool nul = false;
    while (!nul && !thread.exitRequested && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        // Binary input ends the stream at its first NUL byte instead of spinning.
        if (const void* at = std::memchr(buffer, 0, n)) {
            n = size_t(static_cast<const char*>(at) - buffer);
            nul = true;
        }
        // Line by line, so that nothing after an `exit` runs.
        size_t start = 0;
        // Each piece ends just after its '\n' or '\r'. A piece cut off by the end of the buffer is
        // fed unfinished and completed by the next read, so "a\nb" feeds "a\n" and then "b".
        // exitRequested is checked between pieces.
        while (start < n && !thread.exitRequested) {
            size_t end = start;
            while (end < n && buffer[end] != '\n' && buffer[end] != '\r') ++end;
            if (end < n) ++end;
            thread.resetCapture();
            thread.feed(buffer + start, end - start, true);
            start = end;
        }
        std::fflush(stdout);
    }
    // A partly fed line is thrown away at a NUL rather than run. Otherwise a last line without a
    // line end is completed with '\n' so that it still runs.
    if (nul) {
        thread.clearLine();
        logNulInScript("standard input");
    } else if (!thread.exitRequested && thread.lineLength > 0) {
        thread.feed("\n", 1, true);
    }
    std::fflush(stdout);
}
