// The photograph of a camera: found once at load (nvm/PhotoLookup.h), its size read from
// its frame header, and decoded when it is shown or re-projected. Learning the size is
// also when measurements written relative to the image centre move to the top-left
// convention that everything else uses.
#include <string>

#include "engine/MessageLog.h"
#include "nvm/JpegHeaderProbe.h"
#include "nvm/NvmData.h"
#include "nvm/PhotoLookup.h"

namespace {

void shiftMeasurements(NvmCamera& camera, float dx, float dy) {
    NvmData& nvm = *camera.owner;
    for (unsigned i = 0; i < camera.projCount; ++i) {
        const size_t slot = size_t(camera.projFirst) + i;
        if (slot >= nvm.camProjs.size() || nvm.camProjs[slot] >= nvm.measurements.size()) break;
        NvmMeasurement& m = nvm.measurements[nvm.camProjs[slot]];
        m.x += dx;
        m.y += dy;
    }
}

void learnImage(NvmCamera& camera, const TextureInfo& info) {
    learnPhotographSize(camera, info.imageWidth, info.imageHeight);
    camera.textureInfo = info;
}

// Says which file stands for the photograph when it is not the name as given.
void notePhotograph(NvmCamera& camera, const PhotoLocation& at) {
    if (!at.found) return;
    camera.photoPath = at.path;
    if (!at.asGiven)
        logLine(1, "Photograph %s: using %s", camera.fileName.c_str(), at.path.c_str());
}

// Where to read the camera's photograph from; a photograph missing at load is looked
// for again, since it may have been put in place since.
std::string photographFile(const NvmData& nvm, NvmCamera& camera) {
    if (!camera.photoPath.empty()) return camera.photoPath;
    const PhotoLocation at = locatePhotograph(nvm.directory, camera.fileName);
    notePhotograph(camera, at);
    return at.path;
}

// True when the photograph was found and its size read.
bool findPhotograph(const NvmData& nvm, NvmCamera& camera) {
    const PhotoLocation at = locatePhotograph(nvm.directory, camera.fileName);
    if (!at.found) {
        logLine(2, "Photograph %s not found", camera.fileName.c_str());
        return false;
    }
    notePhotograph(camera, at);
    JpegFrameSize size;
    if (!probeJpegSize(at.path.c_str(), size)) {
        logLine(2, "Cannot read the size of %s", at.path.c_str());
        return false;
    }
    learnPhotographSize(camera, size.width, size.height);
    return true;
}

}  // namespace

void learnPhotographSize(NvmCamera& camera, unsigned width, unsigned height) {
    camera.width = static_cast<float>(width);
    camera.height = static_cast<float>(height);
    if (!camera.measuredFromCentre || !camera.owner) return;
    camera.measuredFromCentre = false;
    shiftMeasurements(camera, 0.5f * camera.width, 0.5f * camera.height);
}

void findPhotographs(NvmData& nvm) {
    logLine(1, nvm.centreRelative ? "Measurements are relative to the image centre"
                                  : "Measurements are from the image's top-left corner");
    unsigned sized = 0;
    for (NvmCamera& camera : nvm.cameras) sized += findPhotograph(nvm, camera) ? 1 : 0;
    logLine(1, "Photographs found and measured: %u of %u", sized, nvm.count);
    if (nvm.centreRelative && sized < nvm.count)
        logLine(1,
                "%u cameras keep measurements relative to the image centre until their "
                "photographs load",
                nvm.count - sized);
}

uint8_t* NvmData::loadImage(NvmCamera& camera, TextureInfo& info, bool padToPowerOfTwo) {
    const std::string file = photographFile(*this, camera);
    uint8_t* pixels = loadJpegImage(file.c_str(), info, padToPowerOfTwo);
    if (pixels) learnImage(camera, info);
    return pixels;
}

uint8_t* NvmData::loadImage(NvmCamera& camera, TextureInfo& info, bool padToPowerOfTwo,
                            ImageWorkspace& workspace) {
    const std::string file = photographFile(*this, camera);
    uint8_t* pixels = workspace.load(file.c_str(), info, padToPowerOfTwo);
    if (pixels) learnImage(camera, info);
    return pixels;
}
