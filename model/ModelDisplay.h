#pragma once
#include "model/velModel.h"

enum class DisplayCommand { Refine, Generalize, Points, Faces, Edges, None };

// Level of detail and display mode; notifies the renderer.
void applyDisplay(velModel& model, DisplayCommand command);

// Station names beside the stations (drawn every frame: no notification needed).
void showLabels(velModel& model, bool on);
// Splay legs of a centre line; notifies the renderer when the choice changes.
void showSplays(velModel& model, bool on);

// Whether any leg of the model has all the LegFlag bits of `kind`.
bool hasLegKind(const velModel& model, uint8_t kind);
