#pragma once
// Geometry of the drag actions; the 4x4 helpers they use are model/Geometry.h's.
#include "model/Geometry.h"

struct NvmCamera;

// Records a cursor placed on the shown photograph (normalised image coordinates).
void storeNvmCursor(NvmCamera& camera, const float imagePoint[3]);
