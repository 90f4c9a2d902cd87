/*
 * Recolours a model with one colour or from a colour file. In both cases, the model's renderer is
 * told afterwards that the model changed.
 */
#include "model/Recolor.h"

#include <cstdio>

#include "engine/MessageLog.h"
#include "model/ColorFile.h"
#include "model/DataFile.h"
#include "render/velRenderer.h"

void recolorModel(velModel& model, const Rgba& colour) {
    model.applyColor(&colour, 0);
    if (model.renderer) model.renderer->modelChanged(&model);
}

bool recolorFromFile(velModel& model, const char* fileName, unsigned options) {
    // A false from acceptDataFile ends the call before the file is opened.
    if (!acceptDataFile(fileName)) return false;
    std::FILE* file = std::fopen(fileName, "r");
    if (!file) {
        logError("Cannot open file: %s", fileName);
        return false;
    }
    bool binary = false;
    const uint32_t applied = applyColorStream(model, file, options, &binary);
    logLine(1, "Colored %d verts", int(applied));
    std::fclose(file);
    // The renderer is told even when a NUL stopped the read, because the lines before it were
    // applied.
    if (model.renderer) model.renderer->modelChanged(&model);
    if (binary) logError("Stopped reading %s at a NUL byte: not a text file", fileName);
    return !binary;
}
