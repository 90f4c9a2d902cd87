#pragma once
// An NVM file read as a model: the sparse points of reconstruction 0 become vertices
// with their colours and the reconstruction is attached to the model.
#include "model/velModel.h"

class velRenderer;

bool loadNvmModel(velModel& model, const char* fileName, bool append);

// Replaces the model's reconstruction with reconstruction `id` of the file, bound to the
// model and the renderer. On failure the model is left without one (lastError set).
bool loadModelNvm(velModel& model, velRenderer* renderer, const char* path, int id);
