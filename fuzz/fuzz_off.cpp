// OFF reader on arbitrary bytes: loaded fresh, then appended onto what the first read
// left, then written back out. Any outcome but a crash or a bad access is fine, and a
// refusal must always come with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/MessageLog.h"
#include "model/OffReader.h"
#include "model/OffWriter.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullRenderer renderer;
    renderer.origin = SceneOrigin{};  // each input chooses its own scene origin
    const char* text = reinterpret_cast<const char*>(data);
    const Rgba colour{200, 100, 50, static_cast<uint8_t>(size)};
    velModel model(&renderer);
    for (bool append : {false, true}) {
        if (!loadOffText(model, "C:\\fuzz\\input.off", text, size, append,
                         append ? &colour : nullptr)) {
            if (lastError()[0] == 0) std::abort();
        }
        resetLog();
    }
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const FaceRecord& face = model.faces[f];
        if (face.a >= model.vertexCount || face.b >= model.vertexCount ||
            face.c >= model.vertexCount) {
            std::abort();
        }
    }
    if (model.vertexCount > 0) model.vertexFlags[0] = kVertexDeleted;
    saveOff(model, "/dev/null", false);
    saveOff(model, "/dev/null", true);
    model.computeNormals();
    return 0;
}
