#pragma once
// Picks the file reader for a model by the end of the file's name, and the readers'
// entry points. Every reader returns false with lastError set when it refuses a file.
#include "model/velModel.h"

enum class ModelFileKind { Off, Ply, Nvm, Survex, E57 };

// ".ply", ".nvm", ".3d" and ".e57" in any letter case, and the other centre-line forms
// (".pos" position lists, ".plt" Compass, ".sht"/".adj" CMAP); every other name, and
// every name shorter than four characters, is read as OFF.
ModelFileKind modelFileKind(const char* name);

// The NVM model loader lives with the photogrammetry code, which builds on the models;
// the Engine installs it. Without it NVM files are refused with a message.
using NvmModelLoader = bool (*)(velModel& model, const char* fileName, bool append);
void setNvmModelLoader(NvmModelLoader loader);

bool loadModelFile(velModel& model, const char* fileName, bool append, const Rgba* colour);

bool loadOffModel(velModel& model, const char* fileName, bool append, const Rgba* colour);
bool loadPlyModel(velModel& model, const char* fileName, bool append, const Rgba* colour);
bool loadSurvexModel(velModel& model, const char* fileName, bool append);
