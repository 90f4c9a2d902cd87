#pragma once
// An NVM file read as a model: the sparse points of reconstruction 0 become vertices
// with their colours and the reconstruction is attached to the model.
#include "model/velModel.h"

bool loadNvmModel(velModel& model, const char* fileName, bool append);
