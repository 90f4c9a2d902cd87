#pragma once
// The LAS model reader on bytes already in memory (loadLasModel in ModelReaders.h reads a
// file by name); `name` becomes the model's file name as for a file.
#include <cstddef>

#include "model/velModel.h"

bool loadLasBytes(velModel& model, const char* name, const void* data, size_t size, bool append,
                  const Rgba* colour);
