// PLY model reader on arbitrary bytes: a fresh load, then an append with a colour onto
// what the first read left. Any outcome but a crash or a bad access is fine; a refusal
// must come with a message and faces must stay inside the vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/MessageLog.h"
#include "model/PlyModelReader.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullRenderer renderer;
    renderer.origin = SceneOrigin{};  // each input chooses its own scene origin
    const Rgba colour{10, 20, 30, static_cast<uint8_t>(size)};
    velModel model(&renderer);
    for (bool append : {false, true}) {
        resetLog();
        if (!loadPlyBytes(model, "fuzz.ply", data, size, append, append ? &colour : nullptr) &&
            lastError()[0] == 0)
            std::abort();
    }
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const FaceRecord& face = model.faces[f];
        if (face.a >= model.vertexCount || face.b >= model.vertexCount ||
            face.c >= model.vertexCount)
            std::abort();
    }
    return 0;
}
