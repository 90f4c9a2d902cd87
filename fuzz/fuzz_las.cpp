// LAS model reader on arbitrary bytes: a fresh load, then an append with a colour onto
// what the first read left. Any outcome but a crash or a bad access is fine; a refusal
// must come with a message, and a refused append must leave the model as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/MessageLog.h"
#include "model/LasModelReader.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullRenderer renderer;
    renderer.origin = SceneOrigin{};  // each input chooses its own scene origin
    const Rgba colour{10, 20, 30, static_cast<uint8_t>(size)};
    velModel model(&renderer);
    for (bool append : {false, true}) {
        resetLog();
        const uint32_t before = model.vertexCount;
        if (loadLasBytes(model, "fuzz.las", data, size, append, append ? &colour : nullptr))
            continue;
        if (lastError()[0] == 0 || model.vertexCount != before) std::abort();
    }
    return 0;
}
