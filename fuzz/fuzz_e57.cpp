// E57 model reader on arbitrary bytes. Every page's checksum is first made right, so that
// mutations reach the XML and the packets behind it (a wrong checksum alone stops a
// load at once), and then the bytes as given are loaded too. Any outcome but a crash or
// a bad access is fine; a refusal must come with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/MessageLog.h"
#include "model/E57ModelReader.h"
#include "model/E57Pages.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

std::vector<uint8_t> withChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    for (size_t page = 0; (page + 1) * e57::kPageSize <= size; ++page) {
        uint8_t* p = bytes.data() + page * e57::kPageSize;
        const uint32_t crc = e57::crc32c(p, e57::kPayload);
        for (int i = 0; i < 4; ++i) p[e57::kPayload + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    }
    return bytes;
}

void loadOnce(velModel& model, const std::vector<uint8_t>& bytes, bool append) {
    resetLog();
    if (!loadE57Bytes(model, "fuzz.e57", bytes.data(), bytes.size(), append) && lastError()[0] == 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullRenderer renderer;
    renderer.origin = SceneOrigin{};  // each input chooses its own scene origin
    velModel model(&renderer);
    loadOnce(model, withChecksums(data, size), false);
    loadOnce(model, std::vector<uint8_t>(data, data + size), true);
    return 0;
}
