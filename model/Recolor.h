#pragma once
// Uniform recolouring and recolouring from a colour file (see ColorFile.h).
#include "model/ModelTypes.h"
#include "model/velModel.h"

// Blends or replaces every vertex colour as applyColor does, then modelChanged.
void recolorModel(velModel& model, const Rgba& colour);

// options: RecolorOptions bits. False with lastError set when the file cannot be opened
// or is not text (a NUL byte ends it; the lines before it are applied).
bool recolorFromFile(velModel& model, const char* fileName, unsigned options);
