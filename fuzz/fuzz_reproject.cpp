// Re-projection of arbitrary geometry: vertices, faces (indices may point past the
// vertices), camera pose, focal length, image size and flags all come from the bytes,
// floats included (NaN, infinities, huge values). The depth map and the vertex pass
// must stay inside their buffers; the seen count never exceeds the vertex count and
// the vertex marks only use their two bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "nvm/Reproject.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
    template <class T>
    T take() {
        T value{};
        size_t n = size < sizeof(T) ? size : sizeof(T);
        if (n == 0) return value;  // an empty input comes with a null pointer
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    const unsigned width = 1 + in.take<uint8_t>() % 64, height = 1 + in.take<uint8_t>() % 48;
    const unsigned flags = in.take<uint16_t>() & 0x6FFu;
    ReprojectCamera camera;
    camera.focal = in.take<float>();
    for (float& c : camera.centre) c = in.take<float>();
    for (auto& row : camera.rows)
        for (float& c : row) c = in.take<float>();
    for (float& c : camera.viewDir) c = in.take<float>();
    ReprojectionParams params;
    params.minDepth = in.take<float>();
    params.maxDepth = in.take<float>();
    params.depthTolerance = in.take<float>();
    const uint32_t vertexCount = in.take<uint8_t>() % 32, faceCount = in.take<uint8_t>() % 48;
    velModel model(nullptr);
    model.resizeBuffers(vertexCount, faceCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        VertexRecord& v = model.vertices[i];
        v.x = in.take<float>();
        v.y = in.take<float>();
        v.z = in.take<float>();
        v.nz = -1;
        model.vertexFlags[i] = in.take<uint8_t>() & 3;
    }
    for (uint32_t f = 0; f < faceCount; ++f)
        model.faces[f] = {in.take<uint8_t>() % 40u, in.take<uint8_t>() % 40u,
                          in.take<uint8_t>() % 40u};
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 77);
    ReprojectImage image{rgba.data(), width, height};
    ReprojectWorkspace work;
    ReprojectOutcome out = reprojectModel(model, camera, image, params, flags, nullptr, work);
    if (out.seenCount < 0 || uint32_t(out.seenCount) > vertexCount) std::abort();
    if (out.bestVertex >= int(vertexCount)) std::abort();
    for (uint32_t i = 0; i < vertexCount; ++i)
        if (model.vertexFlags[i] & ~3u) std::abort();
    resetLog();
    return 0;
}
