#pragma once
// The command language as a read-only byte table of node lists, generated at build time
// from cli/grammar.txt.
#include <cstddef>
#include <cstdint>

extern const uint8_t CommandGrammar[];
extern const size_t CommandGrammarSize;
