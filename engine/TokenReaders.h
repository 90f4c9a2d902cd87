#pragma once
// Typed reads of a parsed line's matched tokens. Each looks at the first entry with the
// id. The caller knows the grammar node behind an id (number, word, string, value
// keyword) and picks the matching reader: text is only read from word and string nodes.
#include <cstdint>

#include "cli/cli.h"

// True when the id was matched at all.
bool hasToken(const cli& line, unsigned id);
// Number or value-keyword value, or the fallback when the id is absent.
int32_t tokenInt(const cli& line, unsigned id, int32_t fallback);
// Word or string text, or the fallback when absent or empty.
const char* tokenTextOr(const cli& line, unsigned id, const char* fallback);
// Word or string argument that was given with a text.
bool hasTokenText(const cli& line, unsigned id);
// Word text converted with atof, or the fallback when absent.
float tokenFloat(const cli& line, unsigned id, float fallback);
// Colour from tokens 27, 28, 29 (and 63): false and `out` untouched without a blue
// component; missing components count as 255. Without withAlpha, out[3] changes only
// when the alpha token is present.
bool tokenColor(const cli& line, uint8_t out[4], bool withAlpha);
