/*
 * Reads model 0's reconstruction for the tree. Cameras are looked up by index with bounds checks,
 * rows follow the reconstruction's camera order, and the active camera is captured as a value so
 * TreeImageFollower can compare it between ticks. When model 0 or its reconstruction is absent,
 * the functions return false, no rows, a default active image or nothing.
 */
#include "engine/TreeImages.h"

#include <cstdio>
#include <utility>

#include "engine/Engine.h"
#include "engine/TreeCommands.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"

namespace {

const NvmData* modelZeroNvm(const Engine& engine) {
    const velModel* model = treeModel(engine, 0);
    return model ? model->nvm.get() : nullptr;
}

const NvmCamera* cameraAt(const Engine& engine, int index) {
    const NvmData* nvm = modelZeroNvm(engine);
    if (!nvm || index < 0 || static_cast<size_t>(index) >= nvm->cameras.size()) return nullptr;
    return &nvm->cameras[static_cast<size_t>(index)];
}

std::string imageLabel(const NvmCamera& camera) {
    // A camera that saw no point shows its bare file name; otherwise the count follows in
    // parentheses, as in "img.jpg (42)".
    if (camera.seenCount == 0) return camera.fileName;
    char count[24];
    std::snprintf(count, sizeof count, " (%d)", camera.seenCount);
    return camera.fileName + count;
}

}  // namespace

bool treeCameraCurrent(const Engine& engine, int index, const std::string& fileName) {
    const NvmCamera* camera = cameraAt(engine, index);
    return camera && camera->fileName == fileName;
}

TreeActiveImage treeActiveImage(const Engine& engine) {
    TreeActiveImage active;
    const NvmData* nvm = modelZeroNvm(engine);
    active.reconstruction = nvm;
    // The active pointer is dereferenced only when ownsCamera accepts it; otherwise the index
    // stays -1.
    if (!nvm || !nvm->ownsCamera(nvm->activeCameraPtr)) return active;
    active.index = static_cast<int>(nvm->activeCameraPtr->index);
    active.fileName = nvm->activeCameraPtr->fileName;
    return active;
}

bool TreeImageFollower::changed(const Engine& engine) {
    TreeActiveImage now = treeActiveImage(engine);
    // Compares the reconstruction pointer, index and file name, so a new reconstruction counts as
    // a change even when the active index is the same.
    if (now == active_) return false;
    active_ = std::move(now);
    return true;
}

void describeTreeCamera(Engine& engine, int index) {
    const NvmCamera* camera = cameraAt(engine, index);
    if (!camera) return;
    engine.setStatus("Image %s: %d sparse points seen, depth %.1f", camera->fileName.c_str(),
                     static_cast<int>(camera->projCount), camera->depthKey);
}

std::vector<TreeImageRow> treeImageRows(const Engine& engine) {
    std::vector<TreeImageRow> rows;
    const NvmData* nvm = modelZeroNvm(engine);
    if (!nvm) return rows;
    // The order lists every camera once; entries outside the camera list are skipped
    // rather than trusted.
    for (unsigned index : nvm->cameraOrder) {
        if (index >= nvm->cameras.size()) continue;
        const NvmCamera& camera = nvm->cameras[index];
        rows.push_back({static_cast<int>(index), imageLabel(camera), camera.fileName});
    }
    return rows;
}
