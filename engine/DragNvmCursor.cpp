/*
 * Stores the first two image coordinates of a photograph cursor and flags the cursor as set.
 */
#include "engine/DragMath.h"
#include "nvm/NvmData.h"

void storeNvmCursor(NvmCamera& camera, const float imagePoint[3]) {
    camera.cursor[0] = imagePoint[0];
    camera.cursor[1] = imagePoint[1];
    camera.cursorSet = 1;
}
