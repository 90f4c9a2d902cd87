#pragma once
// Command lines for edits the GUI makes (the tree's dialogs, an edit of a model with the
// mouse), so that they run through the command language: the log shows them ("Executing:
// ...") and a script repeats them. Numbers are written so that they read back as the
// very doubles they were, which keeps a replayed edit bit for bit what the GUI did.
#include <string>

// The shortest fixed-point text (at most 17 decimals) that strtod reads back as v;
// "%.17g" where fixed point cannot (very large or very small values) and for infinities
// and NaN.
std::string exactNumber(double v);

// "model N transform matrix x A B C D y E F G H z I J K L\n" for real rows (3 x 4,
// row-major, see model/ModelOrigin.h).
std::string matrixCommand(int model, const double rows[12]);

// "model N point NAME set-to X Y Z\n" (real coordinates) and "model N point NAME delete\n".
// NAME must be one word the line editor takes (see pointNameUsable in TreeCommands.h).
std::string pointSetCommand(int model, const std::string& name, double x, double y, double z);
std::string pointDeleteCommand(int model, const std::string& name);
