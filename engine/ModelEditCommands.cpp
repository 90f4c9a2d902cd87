// Placeholder bodies until the selection, colour and transform operations land.
#include "engine/ModelEditCommands.h"

void runTransformToCommand(ModelCommandContext&) {}
void runSelectionCommand(ModelCommandContext&) {}
void runRecolorCommand(ModelCommandContext&) {}
void runTransformCommand(ModelCommandContext&) {}
