#pragma once
#include "model/velModel.h"

// Writes the model (or only its selected, undeleted vertices) as an OFF file.
// False with lastError set when the file cannot be written.
bool saveOff(const velModel& model, const char* fileName, bool selectedOnly);
