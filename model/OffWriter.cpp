#include "model/OffWriter.h"

#include <cstdio>
#include <memory>

#include "engine/MessageLog.h"
#include "model/SafeWrite.h"
#include "model/SceneOrigin.h"

namespace {

const char* headerWord(uint32_t flags) {
    const bool colours = flags & HasColors;
    const bool normals = flags & HasNormals;
    if (colours && normals) return "NCOFF";
    if (normals) return "NOFF";
    if (colours) return "COFF";
    return "OFF";
}

}  // namespace

bool saveOff(const velModel& model, const char* fileName, bool selectedOnly) {
    if (!fileName) fileName = "";
    // Which vertices go out. The selection save writes selected vertices, deleted or not,
    // and leaves the model's marks alone instead of rewriting and restoring them.
    auto written = [&](uint32_t i) {
        const uint8_t mark = model.vertexFlags[i];
        return selectedOnly ? (mark & kVertexSelected) != 0 : (mark & kVertexDeleted) == 0;
    };

    SafeWrite file(fileName);
    std::FILE* out = file.file();
    if (!out) {
        logError("Cannot open file: %s", fileName);
        logLine(0, "%s", file.error().c_str());
        return false;
    }
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    logLine(1, "Saving model as %s...", fileName);

    // New index of every written vertex; the others are never looked up.
    std::unique_ptr<uint32_t[]> newIndex(
        new uint32_t[model.vertexCount > 0 ? model.vertexCount : 1]);
    uint32_t vertexTotal = 0;
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (written(i)) newIndex[i] = vertexTotal++;
    }
    auto keepFace = [&](const FaceRecord& f) {
        return f.a < model.vertexCount && f.b < model.vertexCount && f.c < model.vertexCount &&
               written(f.a) && written(f.b) && written(f.c);
    };
    uint32_t faceTotal = 0;
    for (uint32_t i = 0; i < model.faceCount; ++i) {
        if (keepFace(model.faces[i])) ++faceTotal;
    }

    const bool colours = model.flags & HasColors;
    const bool normals = model.flags & HasNormals;
    std::fprintf(out, "%s\n", headerWord(model.flags));
    std::fprintf(out, "%d %d 0\n", static_cast<int>(vertexTotal), static_cast<int>(faceTotal));
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (!written(i)) continue;
        const VertexRecord& v = model.vertices[i];
        // Real coordinates: the model origin is added back in double.
        std::fprintf(out, "%.6f %.6f %.6f", toReal(v.x, model.origin[0]),
                     toReal(v.y, model.origin[1]), toReal(v.z, model.origin[2]));
        if (colours) std::fprintf(out, " %d %d %d", v.r, v.g, v.b);
        if (normals) std::fprintf(out, " %.6f %.6f %.6f", v.nx, v.ny, v.nz);
        std::fputc('\n', out);
    }
    for (uint32_t i = 0; i < model.faceCount; ++i) {
        const FaceRecord& f = model.faces[i];
        if (!keepFace(f)) continue;
        std::fprintf(out, "3 %d %d %d\n", static_cast<int>(newIndex[f.a]),
                     static_cast<int>(newIndex[f.b]), static_cast<int>(newIndex[f.c]));
    }
    // A full disk must not pass for a saved model; the reason goes on the next line.
    if (!file.commit()) {
        logError("Error while writing file: %s", fileName);
        logLine(0, "%s", file.error().c_str());
        return false;
    }
    logLine(1, "Saved %d vertices & %d triangles...", static_cast<int>(vertexTotal),
            static_cast<int>(faceTotal));
    return true;
}
