// NVM reader on arbitrary bytes, read as reconstruction 0 and 1 and as a model. A
// refusal must come with a message and keep nothing; a success must hold consistent
// indices: every measurement names a real camera and point, camProjs lists each
// measurement once in its camera's slice, and every number is finite. Rotations come
// from normalised quaternions, so their rows are unit vectors; a centre-relative file
// moved the measurements of exactly the cameras whose size is known. The same bytes
// also go through the photograph probe, from memory and from the file, which agree.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "nvm/JpegHeaderProbe.h"
#include "nvm/NvmData.h"
#include "nvm/NvmModelReader.h"
#include "render/NullRenderer.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkLoaded(const NvmData& nvm) {
    require(nvm.cameras.size() == nvm.count && nvm.points.size() == nvm.pointCount);
    require(nvm.measurements.size() == nvm.measurementCount &&
            nvm.camProjs.size() == nvm.measurementCount);
    std::vector<uint8_t> listed(nvm.measurementCount, 0);
    for (const NvmCamera& c : nvm.cameras) {
        require(uint64_t(c.projFirst) + c.projCount <= nvm.measurementCount);
        for (unsigned i = 0; i < c.projCount; ++i) {
            const unsigned m = nvm.camProjs[c.projFirst + i];
            require(m < nvm.measurementCount && !listed[m]);
            require(nvm.measurements[m].camera == int32_t(c.index));
            listed[m] = 1;
        }
        for (float v : c.rotation) require(std::isfinite(v));
        for (int r = 0; r < 3; ++r) {
            const float* R = c.rotation;
            const double n =
                double(R[r]) * R[r] + double(R[4 + r]) * R[4 + r] + double(R[8 + r]) * R[8 + r];
            require(std::fabs(n - 1) < 1e-4);
        }
        require(std::isfinite(c.focal) && std::isfinite(c.centre[0]));
        const bool sized = c.width > 0 && c.height > 0;
        require(c.measuredFromCentre == (nvm.centreRelative && !sized));
    }
    for (const NvmMeasurement& m : nvm.measurements) {
        require(m.point >= 0 && uint32_t(m.point) < nvm.pointCount);
        require(std::isfinite(m.x) && std::isfinite(m.y));
    }
    for (const NvmPoint& p : nvm.points)
        require(p.firstMeasurement >= 0 &&
                uint64_t(p.firstMeasurement) + uint64_t(p.measurementCount) <=
                    nvm.measurementCount);
    for (unsigned i = 0; i < nvm.cameraOrder.size(); ++i) require(nvm.cameraOrder[i] == i);
}

void checkRefused(const NvmData& nvm) {
    require(lastError()[0] != 0);
    require(nvm.count == 0 && nvm.cameras.empty() && nvm.points.empty() &&
            nvm.measurements.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullRenderer renderer;
    renderer.origin = SceneOrigin{};  // each input chooses its own scene origin
    static const int fd = memfd_create("fuzz.nvm", 0);
    static char path[64];
    if (!path[0]) std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    require(fd >= 0 && ftruncate(fd, 0) == 0);
    require(pwrite(fd, data, size, 0) == ssize_t(size));
    JpegFrameSize fromBytes, fromFile;
    const bool probed = probeJpegSize(data, size, fromBytes);
    require(probed == probeJpegSize(path, fromFile));
    require(!probed || (fromBytes.width > 0 && fromBytes.height > 0 &&
                        fromBytes.width == fromFile.width && fromBytes.height == fromFile.height));
    for (int index : {0, 1}) {
        resetLog();
        NvmData nvm(nullptr, &renderer);
        if (loadNvm(nvm, path, index)) checkLoaded(nvm);
        else checkRefused(nvm);
    }
    resetLog();
    velModel model(&renderer);
    if (loadNvmModel(model, path, false))
        require(model.nvm && model.vertexCount == model.nvm->pointCount &&
                model.nvm->origin[0] == model.origin[0] &&
                model.nvm->origin[1] == model.origin[1] && model.nvm->origin[2] == model.origin[2]);
    else require(lastError()[0] != 0 && !model.nvm);
    return 0;
}
