#include "gui/TreeImages.h"

#include "engine/Engine.h"
#include "gui/TreeCommands.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"

// This build's reconstruction data holds no cameras yet, so the branch is always empty.
bool treeCameraCurrent(const Engine&, int, const std::string&) { return false; }

void describeTreeCamera(Engine&, int) {}

std::vector<TreeImageRow> treeImageRows(const Engine&) { return {}; }
