// The interactive console: the terminal in raw mode, every key fed to the line editor.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/cli_session.h"

namespace {

struct termios savedTerminal;
volatile sig_atomic_t terminalSaved = 0;

void restoreTerminal() {
    if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

// Put the terminal back, then die of the signal as if nothing had caught it.
void onFatalSignal(int sig) {
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

bool readByte(unsigned char& c) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Cursor keys arrive as escape sequences; map the ones the editor has keys for (left,
// right, home, end, delete) and swallow the rest instead of typing their letters.
int translateEscape() {
    unsigned char c;
    if (!readByte(c)) return -1;
    if (c != '[' && c != 'O') return 0;
    unsigned char final;
    int number = 0;
    for (;;) {
        if (!readByte(final)) return -1;
        if (final >= '0' && final <= '9') number = number * 10 + (final - '0');
        else if (final != ';') break;
    }
    switch (final) {
    case 'C': return 6;  // right: Ctrl-F
    case 'D': return 2;  // left: Ctrl-B
    case 'H': return 1;  // home: Ctrl-A
    case 'F': return 5;  // end: Ctrl-E
    case '~':
        if (number == 1 || number == 7) return 1;
        if (number == 4 || number == 8) return 5;
        if (number == 3) return 4;  // delete: Ctrl-D under the cursor
        return 0;
    default: return 0;
    }
}

}  // namespace

void CliSession::runConsole() {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        terminalSaved = 1;
        std::atexit(restoreTerminal);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, onFatalSignal);
        struct termios raw = savedTerminal;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        consoleActive = true;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // At a terminal the line stays after "?", so the user can go on typing it.
    thread.clearAfterHelp = false;
    thread.write(thread.prompt, std::strlen(thread.prompt));

    unsigned char c;
    while (!thread.exitRequested && readByte(c)) {
        char key = static_cast<char>(c);
        if (c == 27) {
            int mapped = translateEscape();
            if (mapped < 0) break;
            if (mapped == 0) continue;
            key = static_cast<char>(mapped);
            if (key == 4 && thread.lineLength == 0) continue;  // Delete never leaves
        } else if (c == 4 && thread.lineLength == 0) {
            break;  // Ctrl-D on an empty line
        }
        thread.resetCapture();
        thread.feed(&key, 1, true);
    }
    thread.write("\r\n", 2);
    restoreTerminal();
    consoleActive = false;
}
