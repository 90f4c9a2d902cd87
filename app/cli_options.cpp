/*
 * Turns velmo-cli's argv into a CliOptions and holds the text printed for --help. parseCliOptions
 * walks the arguments once, left to right, and takes the values of -c, --save-project, --log-level
 * and --size from the argument after each. Numbers are checked through parseUnsigned and
 * parseSize. Order matters for --fit, which records how many -c lines came before it, and for --,
 * after which every argument is a script. The first bad argument stops the walk with a message in
 * error and a false return, leaving the options partly filled.
 */
#include "app/cli_options.h"

#include <cstdlib>
#include <cstring>

// main prints this unchanged for --help or -h; its --fit paragraph follows how fitAfterLines is
// recorded below.
const char* const kCliUsage =
    "Usage: velmo-cli [OPTION]... [SCRIPT]...\n"
    "Runs Velmo commands without a display.\n"
    "\n"
    "  -c LINE              run one command line (may be repeated; runs before scripts)\n"
    "  --startup            run velmo2.txt of the working directory first\n"
    "  --save-project FILE  write the project after the lines and scripts have run\n"
    "  --log-level N        echo log lines of level N or below to stderr (0-3, default 0)\n"
    "  --size WxH           size of the drawing surface in pixels\n"
    "  --fit                bring all loaded models into view (camera and zooms), looking\n"
    "                       across their main horizontal axis, once the -c lines before\n"
    "                       it have run; with no -c line before it, once the scripts\n"
    "                       have run\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Without -c or scripts, commands are read from standard input: line by line from a\n"
    "pipe or file, or in an interactive console on a terminal (Tab completes, ? lists\n"
    "choices, Ctrl-D on an empty line or `exit` leaves).\n"
    "What commands print goes to stdout; log lines and every status text change\n"
    "(\"status: ...\") go to stderr. The exit status is 0 when every line parsed and\n"
    "every script could be opened.\n";

namespace {

// Accepts base-10 text only when all of it is a number no larger than max, with out left untouched
// on failure. With max 3, "3" gives 3, while "", "3x", "4" and "-0" all return false. The leading
// '-' test is what rejects "-0", which strtoul reads as 0.
bool parseUnsigned(const char* text, unsigned max, unsigned& out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v > max || text[0] == '-') return false;
    out = static_cast<unsigned>(v);
    return true;
}

// Splits at the first 'x', so "800x600" gives w=800 and h=600. Each side must be 1 to 16384, so
// "800x", "0x600", "800X600" and "800x600x2" fail. When only the height fails, w has already been
// written.
bool parseSize(const char* text, unsigned& w, unsigned& h) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string width(text, x);
    return parseUnsigned(width.c_str(), 16384, w) && parseUnsigned(x + 1, 16384, h) && w > 0 &&
           h > 0;
}

}  // namespace

bool parseCliOptions(int argc, char** argv, CliOptions& o, std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Takes the next argument as this option's value by advancing i, so the loop skips it. At
        // the end of argv it sets error and returns null, which each caller turns into a false
        // return.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        // A lone "-" and anything not starting with '-' are scripts, as is every argument after
        // "--".
        if (optionsEnded || a[0] != '-' || a[1] == '\0') {
            o.scripts.push_back(a);
        } else if (!std::strcmp(a, "--")) {
            optionsEnded = true;
        } else if (!std::strcmp(a, "-c")) {
            const char* v = value(a);
            if (!v) return false;
            o.lines.push_back(v);
        } else if (!std::strcmp(a, "--fit")) {
            o.fit = true;
            // Counts the -c lines before --fit. main fits after that many lines, or after the
            // scripts when the count is 0. A later --fit overwrites it: "-c a --fit -c b --fit"
            // leaves 2.
            o.fitAfterLines = o.lines.size();
        } else if (!std::strcmp(a, "--startup")) {
            o.startup = true;
        } else if (!std::strcmp(a, "--save-project")) {
            const char* v = value(a);
            if (!v) return false;
            o.saveProject = v;
        } else if (!std::strcmp(a, "--log-level")) {
            const char* v = value(a);
            if (!v) return false;
            if (!parseUnsigned(v, 3, o.logLevel)) {
                error = std::string("bad log level '") + v + "' (0 to 3)";
                return false;
            }
        } else if (!std::strcmp(a, "--size")) {
            const char* v = value(a);
            if (!v) return false;
            if (!parseSize(v, o.width, o.height)) {
                error = std::string("bad size '") + v + "' (WIDTHxHEIGHT)";
                return false;
            }
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            // Help and version only set flags, and main looks at them once all of argv has parsed,
            // so a bad option after --help still fails.
            o.help = true;
        } else if (!std::strcmp(a, "--version")) {
            o.version = true;
        } else {
            error = std::string("unknown option '") + a + "'";
            return false;
        }
    }
    return true;
}
