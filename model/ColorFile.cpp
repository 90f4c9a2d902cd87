#include "model/ColorFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kLineBytes = 128;  // 127 characters and the terminating zero

bool isGap(char c) { return c == ' ' || c == '\t'; }

// Reads one number at p; `whole` demands that a space or tab follow it directly.
bool readNumber(const char*& p, bool whole, long long& value) {
    while (isGap(*p)) ++p;
    // strtoll would also skip line ends and other white space; only spaces and tabs
    // separate the fields.
    if (*p == 0 || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(p, &end, 0);
    if (end == p) return false;
    if (whole && !isGap(*end)) return false;
    p = end;
    return true;
}

// One piece of a line as fgets reads it; false at the end of the file and at a NUL byte
// (then `nul` is set). fgets gives no length: with the buffer filled with 1-bytes first,
// its terminator is the last zero, and an earlier zero came from the file.
bool readPiece(std::FILE* file, char (&line)[kLineBytes], bool& nul) {
    std::memset(line, 1, sizeof line);
    if (!std::fgets(line, sizeof line, file)) return false;
    const void* end = memrchr(line, 0, sizeof line);
    nul = std::strlen(line) != size_t(static_cast<const char*>(end) - line);
    return !nul;
}

}  // namespace

bool parseColorLine(const char* line, ColorLine& out) {
    const char* p = line;
    long long index, r, g, b;
    if (!readNumber(p, true, index) || !readNumber(p, true, r) || !readNumber(p, true, g) ||
        !readNumber(p, false, b))
        return false;
    if (b == -1) return false;
    out.index = index;
    out.r = uint8_t(r & 0xff);
    out.g = uint8_t(g & 0xff);
    out.b = uint8_t(b & 0xff);
    return true;
}

uint32_t applyColorStream(velModel& model, std::FILE* file, unsigned options, bool* binary) {
    std::vector<uint8_t> colored(model.vertexCount, 0);
    uint32_t applied = 0;
    char line[kLineBytes];
    bool nul = false;
    while (readPiece(file, line, nul)) {
        ColorLine c;
        if (!parseColorLine(line, c)) continue;
        if (c.index < 0 || c.index >= (long long)model.vertexCount) continue;
        VertexRecord& v = model.vertices[c.index];
        v.r = c.r;
        v.g = c.g;
        v.b = c.b;
        if (options & UndeleteColorable) model.vertexFlags[c.index] &= uint8_t(~kVertexDeleted);
        colored[c.index] = 1;
        ++applied;
    }
    if (binary) *binary = nul;
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (colored[i]) {
            if (options & UndeleteColorable) model.vertexFlags[i] &= uint8_t(~kVertexDeleted);
            continue;
        }
        if (options & DeleteUncolorable) model.vertexFlags[i] |= kVertexDeleted;
        if (options & GrayUncolorable) {
            VertexRecord& v = model.vertices[i];
            v.r = v.g = v.b = 192;
        }
    }
    return applied;
}
