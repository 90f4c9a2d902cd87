// Loads a survey centre line into a model: a vertex per move and line item, a degenerate
// face per leg, and a saved point per labelled station.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/MessageLog.h"
#include "model/DataFile.h"
#include "model/SurvexImage.h"
#include "model/SurvexModelReader.h"
#include "model/velModel.h"

#include "model/ModelOrigin.h"
#include "model/ModelReaders.h"

namespace {

constexpr uint32_t kGrowStep = 64;

// A saved point's name has to survive a project file, where a word ends at a blank:
// Compass and CMAP names ("SURVEY STATION") are joined with dots, as Survex names are.
std::string savedPointName(std::string name) {
    for (char& c : name)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = '.';
    return name;
}

// Survey axes (east, north, up) to the model's (north, up, east), y being up, relative
// to the model origin (which the file's first position decides, see SceneOrigin.h).
velGenericPoint modelPoint(const ImagePoint& p, const double origin[3]) {
    return {toStored(p.y, origin[0]), toStored(p.z, origin[1]), toStored(p.x, origin[2])};
}

// The reader's error code in words, logged on the line after the message that gives the
// number, so that lastError keeps the message.
void logErrorCodeMeaning(int code) {
    static const struct {
        int code;
        const char* meaning;
    } kMeanings[] = {
        {ImgFileNotFound, "no file"},
        {ImgOutOfMemory, "out of memory"},
        {ImgBadFormat, "bad format or unexpected end of file"},
        {ImgReadError, "read error"},
        {ImgTooNew, "format version too new"},
    };
    const char* meaning = "unknown error";
    for (const auto& m : kMeanings)
        if (m.code == code) meaning = m.meaning;
    logLine(0, "Error code %d: %s", code, meaning);
}

struct Growth {
    velModel& model;
    uint32_t vertices;  // filled so far, counting the model's earlier ones
    uint32_t faces;
    uint32_t vertexRoom;
    uint32_t faceRoom;
    bool appending;
    const double* origin = nullptr;

    const double* originFor(const ImagePoint& p) {
        if (!origin) origin = originForLoad(model, appending, p.y, p.z, p.x);
        return origin;
    }

    void addVertex(const ImagePoint& p) {
        if (vertices == vertexRoom) {
            vertexRoom += kGrowStep;
            model.resizeBuffers(vertexRoom, faceRoom);
        }
        const velGenericPoint at = modelPoint(p, originFor(p));
        VertexRecord& v = model.vertices[vertices];
        v = VertexRecord{};
        v.x = at.x;
        v.y = at.y;
        v.z = at.z;
        v.r = 255;
        v.g = 0;
        v.b = 255;
        model.vertexFlags[vertices] = 0;
        ++vertices;
    }

    void addLeg() {
        if (faces == faceRoom) {
            faceRoom += kGrowStep;
            model.resizeBuffers(vertexRoom, faceRoom);
        }
        uint32_t i = vertices - 1;
        model.faces[faces++] = {i, i, i - 1};
    }

    void trim() { model.resizeBuffers(vertices, faces); }
};

}  // namespace

bool loadSurvexModel(velModel& model, const char* fileName, bool append) {
    const char* cut = std::strrchr(fileName, '\\');
    const char* shown = cut ? cut + 1 : fileName;
    if (!acceptDataFile(fileName, shown)) return false;
    FILE* file = std::fopen(fileName, "rb");
    if (!file) {
        logError("Cannot open file: %s", shown);
        return false;
    }
    const bool appending = append && (model.flags & Loaded);
    return loadSurvexStream(model, file, appending, shown, fileName);
}

bool loadSurvexStream(velModel& model, FILE* file, bool appending, const char* name,
                      const char* fileName) {
    const std::string shownName(name ? std::string_view(name) : model.displayName);
    int code = 0;
    SurvexImage* image = openImage(file, std::fclose, shownName.c_str(), &code);
    if (!image) {
        logError("Cannot open file: %s, error code %d", shownName.c_str(), code);
        logErrorCodeMeaning(code);
        return false;
    }
    // From here on the model holds what this file gives.
    if (fileName && !appending) model.setFileName(fileName, false);
    if (!appending) {
        logLine(1, "Deleting old model data");
        model.freeData();
    }
    model.flags &= ~uint32_t(ShowPoints | ShowFaces | HasNormals);
    model.flags |= HasColors | ShowEdges;
    const uint32_t startVertices = model.vertexCount;
    Growth grow{model,         startVertices,   model.faceCount,
                startVertices, model.faceCount, appending && startVertices > 0};
    ImagePoint point;
    while (true) {
        int item = readItem(image, &point);
        if (item == ImgStop) break;
        if (item == ImgBad) {
            int error = image->errorCode;
            closeImage(image);
            grow.trim();
            model.finishLoad();
            // What was read stays loaded, but the load is not reported as a success.
            logError("Error while reading file: %s, error code %d", shownName.c_str(), error);
            logErrorCodeMeaning(error);
            return false;
        }
        if (item == ImgMove || item == ImgLine) {
            bool joins = item == ImgLine && grow.vertices > startVertices;
            grow.addVertex(point);
            if (joins) grow.addLeg();
        } else if (item == ImgLabel) {
            model.savedPoints[savedPointName(image->label)] =
                modelPoint(point, grow.originFor(point));
        }
    }
    grow.trim();
    closeImage(image);
    model.finishLoad();
    return true;
}
