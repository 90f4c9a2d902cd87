#pragma once
// Mesh topology as a flat list of directed edges: six entries per face, sorted by
// (from, to), with one (first, count) range per vertex in edgePointers. An edge shared by
// k faces appears k times in each direction, so within a vertex's range a neighbour
// listed once lies across a boundary edge.
#include "model/velModel.h"

// Fills edges, edgeCount and edgePointers from the faces (allocating the buffers with
// malloc when absent). A face naming a vertex outside the model leaves an empty list
// and an error in the log, since the ranges could not be trusted.
void buildAdjacency(velModel& model);

// Builds the list when the model has none.
void ensureAdjacency(velModel& model);
