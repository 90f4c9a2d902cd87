#include "engine/DragMath.h"

// The camera record carries no cursor fields in this build; the placement is mapped
// and redrawn by the caller, and stored here once the photogrammetry data has them.
void storeNvmCursor(NvmCamera& /*camera*/, const float /*imagePoint*/[3]) {}
