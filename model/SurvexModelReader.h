#pragma once
// The centre-line model loader on an open stream (loadSurvexModel in ModelReaders.h opens
// a file by name). The caller has called setFileName; `appending` is its result. The
// stream is closed with fclose.
#include <cstdio>

#include "model/velModel.h"

// Messages name the file as `name`, or as the model's file when it is null. A model that
// is not appended to takes `fileName` (when given) once the file turns out readable, so a
// file refused at its start leaves the model's name alone.
bool loadSurvexStream(velModel& model, FILE* file, bool appending, const char* name = nullptr,
                      const char* fileName = nullptr);
