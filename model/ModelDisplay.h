#pragma once
#include "model/velModel.h"

enum class DisplayCommand { Refine, Generalize, Points, Faces, Edges, None };

// Level of detail and display mode; notifies the renderer.
void applyDisplay(velModel& model, DisplayCommand command);
