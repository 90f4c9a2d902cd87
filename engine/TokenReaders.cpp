/*
 * Typed readers over a parsed line's matched tokens, all built on findToken. The text readers
 * treat a missing or empty text as absent, and the colour reader builds each component from the
 * integer reader.
 */
#include "engine/TokenReaders.h"

#include <cstdlib>

#include "cli/TokenIds.h"

bool hasToken(const cli& line, unsigned id) { return line.findToken(id) != nullptr; }

int32_t tokenInt(const cli& line, unsigned id, int32_t fallback) {
    const MatchedToken* t = line.findToken(id);
    return t ? t->value.number : fallback;
}

const char* tokenTextOr(const cli& line, unsigned id, const char* fallback) {
    const MatchedToken* t = line.findToken(id);
    if (!t || !t->value.text || !*t->value.text) return fallback;
    return t->value.text;
}

bool hasTokenText(const cli& line, unsigned id) {
    return tokenTextOr(line, id, nullptr) != nullptr;
}

float tokenFloat(const cli& line, unsigned id, float fallback) {
    const char* text = tokenTextOr(line, id, nullptr);
    return text ? static_cast<float>(std::atof(text)) : fallback;
}

// The blue token gates the whole colour: with only red given, out stays untouched and false is
// returned; with blue alone, red and green become 255.
bool tokenColor(const cli& line, uint8_t out[4], bool withAlpha) {
    if (!hasToken(line, tok::Blue)) return false;
    out[0] = static_cast<uint8_t>(tokenInt(line, tok::Red, 255));
    out[1] = static_cast<uint8_t>(tokenInt(line, tok::Green, 255));
    out[2] = static_cast<uint8_t>(tokenInt(line, tok::Blue, 255));
    if (withAlpha || hasToken(line, tok::AlphaComponent))
        out[3] = static_cast<uint8_t>(tokenInt(line, tok::AlphaComponent, 255));
    return true;
}
