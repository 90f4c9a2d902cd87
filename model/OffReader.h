#pragma once
// The OFF reader: OFF, COFF, NOFF and NCOFF text files of points and triangles.
#include <cstddef>

#include "model/velModel.h"

// Reads `size` bytes of OFF text as if they were the file `fileName` (which names the
// model and appears in messages). Used by the file reader and by the fuzz target.
bool loadOffText(velModel& model, const char* fileName, const char* text, size_t size, bool append,
                 const Rgba* colour);
