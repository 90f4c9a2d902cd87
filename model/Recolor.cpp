#include "model/Recolor.h"

#include <cstdio>

#include "engine/MessageLog.h"
#include "model/ColorFile.h"
#include "render/velRenderer.h"

void recolorModel(velModel& model, const Rgba& colour) {
    model.applyColor(&colour, 0);
    if (model.renderer) model.renderer->modelChanged(&model);
}

bool recolorFromFile(velModel& model, const char* fileName, unsigned options) {
    std::FILE* file = std::fopen(fileName, "r");
    if (!file) {
        logError("Cannot open file: %s", fileName);
        return false;
    }
    const uint32_t applied = applyColorStream(model, file, options);
    logLine(1, "Colored %d verts", int(applied));
    std::fclose(file);
    if (model.renderer) model.renderer->modelChanged(&model);
    return true;
}
