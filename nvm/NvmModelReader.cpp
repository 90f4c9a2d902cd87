// An NVM file as a model: reconstruction 0's sparse points become the model's vertices
// (position and colour) and the reconstruction is attached to the model unless it
// already has one.
#include "nvm/NvmModelReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/MessageLog.h"
#include "model/ModelOrigin.h"
#include "nvm/NvmData.h"

namespace {

void copyPoints(velModel& model, const NvmData& nvm, uint32_t first) {
    for (uint32_t i = 0; i < nvm.pointCount; ++i) {
        const NvmPoint& p = nvm.points[i];
        VertexRecord& v = model.vertices[first + i];
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.r = p.r;
        v.g = p.g;
        v.b = p.b;
        model.vertexFlags[first + i] = 0;
    }
}

}  // namespace

bool loadNvmModel(velModel& model, const char* fileName, bool append) {
    auto nvm = std::make_unique<NvmData>(&model, model.renderer);
    // An append is read relative to the model's origin; a fresh load lets the file choose
    // one, which the model takes only once the file has been read.
    const bool appendsData = append && (model.flags & Loaded);
    std::copy(model.origin, model.origin + 3, nvm->origin);
    nvm->choosesOrigin = !appendsData;
    if (!loadNvm(*nvm, fileName, 0)) return false;
    const bool appending = model.setFileName(fileName, append);
    if (!appending) {
        logLine(1, "Deleting old model data");
        model.freeData();
        adoptModelOrigin(model, nvm->origin);
    }
    const uint32_t old = model.vertexCount;
    if (nvm->pointCount > std::numeric_limits<uint32_t>::max() - old) {
        logError("Cannot load %s: too many vertices to append", fileName);
        model.freeData();
        return false;
    }
    model.flags &= ~uint32_t(HasNormals);
    // A fresh model's colours are the sparse points' own: keep them when it is saved.
    if (!appending) model.flags |= HasColors;
    model.resizeBuffers(old + nvm->pointCount, model.faceCount);
    copyPoints(model, *nvm, old);
    if (!model.nvm) model.nvm = std::move(nvm);
    model.finishLoad();
    return true;
}

bool loadModelNvm(velModel& model, velRenderer* renderer, const char* path, int id) {
    model.nvm.reset();
    model.nvm = std::make_unique<NvmData>(&model, renderer);
    // Cameras and points are in the model's coordinates, stored as its vertices are.
    std::copy(model.origin, model.origin + 3, model.nvm->origin);
    if (loadNvm(*model.nvm, path, id)) return true;
    model.nvm.reset();
    return false;
}
