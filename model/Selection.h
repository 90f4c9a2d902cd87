#pragma once
// The `model N selection ...` operations on the vertex marks (bit 0 selected, bit 1
// deleted). Each notifies the renderer when done; on a model without vertices they do
// nothing.
#include "model/velModel.h"

void selectionDelete(velModel& model);
void selectionUndeleteAll(velModel& model);
void selectionReset(velModel& model);
// distance in world units: > 0 grows, < 0 shrinks by |distance|, 0 does nothing.
void selectionGrow(velModel& model, float distance);
// steps < 1 marks nothing; otherwise one sweep along boundary edges.
void selectionWalkEdge(velModel& model, int steps);
void selectionBoundary(velModel& model);
void selectionComponent(velModel& model);
// Logs every selected component of positive area with its vertices at level 0; the
// model is left as it was.
void selectionDumpComponents(velModel& model, const char* prefix);
