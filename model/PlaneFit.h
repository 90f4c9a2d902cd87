#pragma once
// Least-squares plane through the selected vertices (deleted ones too, when selected),
// reported as dip and dip direction of its world image.
#include "model/velModel.h"

// Fills the model's plane fields and notifies the renderer (planeChanged). Returns false,
// with no plane held, when nothing is selected.
//
// planeBasis is column-major like every matrix of a model (element r, c at 3c + r). Column 0 is the
// normal as the decomposition gave it (not flipped upward); columns 1 and 2 are unit in-plane axes.
// planeNormal is that normal turned so that its world image points up (world y >= 0).
bool fitPlane(velModel& model);
