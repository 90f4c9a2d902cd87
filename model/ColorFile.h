#pragma once
// Colour files: text, one vertex a line, "index red green blue" separated by spaces or
// tabs. Numbers may be decimal, 0x hexadecimal or 0-led octal, with a sign. Lines are read
// in pieces of at most 127 characters; a longer line continues as the next one.
#include <cstdint>
#include <cstdio>

#include "model/velModel.h"

struct ColorLine {
    long long index;
    uint8_t r, g, b;
};

// Parses one line. False when the line is to be skipped: fewer than four numbers, one
// of the first three tokens not wholly a number, or a fourth number of -1. The index is
// not range-checked here.
bool parseColorLine(const char* line, ColorLine& out);

enum RecolorOptions : unsigned {
    GrayUncolorable = 1,
    DeleteUncolorable = 2,
    UndeleteColorable = 4,
};

// Applies every usable line of the stream to the model's colours and marks; returns the
// number of lines applied. Does not notify the renderer. Reading stops at a NUL byte, so
// that binary input never spins; `binary`, when given, tells whether it did.
uint32_t applyColorStream(velModel& model, std::FILE* file, unsigned options,
                          bool* binary = nullptr);
