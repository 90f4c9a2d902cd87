#pragma once
// Command-line options of velmo-cli.
#include <cstddef>
#include <string>
#include <vector>

struct CliOptions {
    std::vector<std::string> lines;    // -c, in order
    std::vector<std::string> scripts;  // positional
    std::string saveProject;           // --save-project
    unsigned logLevel = 0;             // --log-level
    unsigned width = 0, height = 0;    // --size WxH, 0 when not given
    bool startup = false;              // --startup
    bool fit = false;                  // --fit
    size_t fitAfterLines = 0;          // -c lines given before --fit
    bool help = false;
    bool version = false;
};

// Fills `options` from argv; false with `error` set on a bad option.
bool parseCliOptions(int argc, char** argv, CliOptions& options, std::string& error);

extern const char* const kCliUsage;
