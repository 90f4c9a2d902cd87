#pragma once
// The table of model file formats: which reader a file goes to, chosen by the end of its
// name, and the readers' entry points. Every reader returns false with lastError set
// when it refuses a file. A new format is one row of kModelFormats (ModelReaders.cpp);
// the file dialogs offer every row that has a name.
#include <span>

#include "model/velModel.h"

// Fills the model from the named file, or appends to it; `colour` (may be null) is the
// colour given to the load, which readers of formats without faces' colours apply.
using ModelFileReader = bool (*)(velModel& model, const char* fileName, bool append,
                                 const Rgba* colour);

struct ModelFormat {
    const char* name;     // as the file dialogs show it; null for a form they do not offer
    const char* endings;  // lower case, without dots, separated by blanks: "3d pos plt"
    ModelFileReader read;
};

// Every format, OFF first: a name that ends in none of the endings (in any letter case,
// after at least one other character) is read as OFF.
std::span<const ModelFormat> modelFormats();
const ModelFormat& modelFormatFor(const char* fileName);

// The one way into the readers: picks the format by the name and reads the file.
bool loadModelFile(velModel& model, const char* fileName, bool append, const Rgba* colour);

bool loadOffModel(velModel& model, const char* fileName, bool append, const Rgba* colour);
bool loadPlyModel(velModel& model, const char* fileName, bool append, const Rgba* colour);
bool loadSurvexModel(velModel& model, const char* fileName, bool append);
bool loadLasModel(velModel& model, const char* fileName, bool append, const Rgba* colour);
