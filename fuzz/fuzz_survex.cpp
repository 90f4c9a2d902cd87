// Centre-line reader and model loader on arbitrary bytes: every item is read until the
// end or an error, then the same bytes are loaded and appended into a model, whose leg
// kinds and station names must stay within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/MessageLog.h"
#include "model/SurvexImage.h"
#include "model/SurvexModelReader.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

FILE* openBytes(const uint8_t* data, size_t size) {
    // fmemopen refuses an empty buffer; an empty file is what /dev/null gives.
    if (size == 0) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullRenderer renderer;
    renderer.origin = SceneOrigin{};  // each input chooses its own scene origin
    int code = 0;
    if (SurvexImage* image = openImage(openBytes(data, size), std::fclose, "fuzz.3d", &code)) {
        ImagePoint p;
        int item;
        size_t items = 0;
        while ((item = readItem(image, &p)) != ImgStop && item != ImgBad) ++items;
        if (item == ImgBad && image->errorCode == 0) std::abort();
        closeImage(image);
    } else if (code == 0) {
        std::abort();
    }
    velModel model(&renderer);
    for (bool append : {false, true}) {
        resetLog();
        bool appending = model.setFileName("fuzz.3d", append);
        if (!loadSurvexStream(model, openBytes(data, size), appending) && lastError()[0] == 0)
            std::abort();
    }
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        if (model.faces[f].a >= model.vertexCount || model.faces[f].c >= model.vertexCount)
            std::abort();
        if (model.legFlags && (model.legFlags[f] & ~kLegKinds) != 0) std::abort();
    }
    // Every station has a name that lies inside the table's text.
    for (size_t i = 0; i < model.stations.size(); ++i)
        if (model.stations.name(model.stations[i]).empty()) std::abort();
    return 0;
}
