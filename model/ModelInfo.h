#pragma once
#include <string>

#include "model/velModel.h"

// The text `model N info` prints: counts, both matrices and their scales, "\r\n" line ends.
std::string modelInfoText(const velModel& model);
