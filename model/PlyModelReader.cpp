// Loads the vertices (position, colour, normal) and triangles of a PLY file into a model.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/DataFile.h"
#include "model/PartialLoad.h"
#include "model/PlyFile.h"
#include "model/PlyModelReader.h"
#include "model/Progress.h"
#include "model/velModel.h"

#include "model/ModelOrigin.h"
#include "model/ModelReaders.h"

namespace {

struct PropertyRoute {
    const char* name;
    const char* alias;
    PlyTarget target;
    size_t offset;
    uint32_t flag;  // model flag the property sets, or 0
};

constexpr PropertyRoute kVertexRoutes[] = {
    {"x", nullptr, PlyTarget::Float32, offsetof(VertexRecord, x), 0},
    {"y", nullptr, PlyTarget::Float32, offsetof(VertexRecord, y), 0},
    {"z", nullptr, PlyTarget::Float32, offsetof(VertexRecord, z), 0},
    {"red", "r", PlyTarget::UInt8, offsetof(VertexRecord, r), HasColors},
    {"green", "g", PlyTarget::UInt8, offsetof(VertexRecord, g), 0},
    {"blue", "b", PlyTarget::UInt8, offsetof(VertexRecord, b), 0},
    {"nx", nullptr, PlyTarget::Float32, offsetof(VertexRecord, nx), HasNormals},
    {"ny", nullptr, PlyTarget::Float32, offsetof(VertexRecord, ny), 0},
    {"nz", nullptr, PlyTarget::Float32, offsetof(VertexRecord, nz), 0},
};

// Positions are always asked for; colour and normal components when the file has them.
std::vector<PlySelection> selectVertexProperties(const PlyElement& element, uint32_t& flags) {
    std::vector<PlySelection> selection;
    for (size_t i = 0; i < element.properties.size(); ++i) {
        const std::string& name = element.properties[i].name;
        if (element.properties[i].isList) continue;
        for (const PropertyRoute& route : kVertexRoutes) {
            if (name != route.name && !(route.alias && name == route.alias)) continue;
            selection.push_back({static_cast<int>(i), route.target, route.offset});
            flags |= route.flag;
            break;
        }
    }
    return selection;
}

// Positions go in relative to the model origin, which the first vertex decides (see
// SceneOrigin.h); the selection entries of x, y and z get it as their shift.
void applyOrigin(velModel& model, PlyFile& ply, const PlyElement& element, bool appending,
                 std::vector<PlySelection>& selection) {
    const int axes[3] = {element.find("x"), element.find("y"), element.find("z")};
    double first[3] = {0, 0, 0};
    if (axes[0] < 0 || axes[1] < 0 || axes[2] < 0 || !ply.peekFirst(element, axes, first)) return;
    const double* origin = originForLoad(model, appending, first[0], first[1], first[2]);
    for (PlySelection& s : selection) {
        for (int k = 0; k < 3; ++k)
            if (s.property == axes[k] && !element.properties[size_t(axes[k])].isList)
                s.shift = origin[k];
    }
}

// Where a load says how far it has got: the meter for the status line and the records
// filled for a picture of the model meanwhile.
struct LoadReport {
    ProgressMeter& meter;
    PartialLoadScope& partial;
};

// Reads the rows in blocks of kProgressStride so that the meter hears of each block.
bool readVertexRows(PlyFile& ply, const PlyElement& element,
                    const std::vector<PlySelection>& selection, uint32_t oldV, VertexRecord* out,
                    LoadReport& report) {
    PlyElement block = element;
    for (uint64_t done = 0; done < element.count; done += block.count) {
        block.count = std::min(element.count - done, kProgressStride);
        if (!ply.readRecords(block, selection, out + done, sizeof(VertexRecord))) return false;
        report.partial.filled(oldV, static_cast<uint32_t>(done + block.count));
        // Between blocks only: a file of one block never looks at the clock.
        if (done + block.count < element.count) report.meter.report(done + block.count);
    }
    return true;
}

bool readVertices(velModel& model, PlyFile& ply, const PlyElement& element, uint32_t oldV,
                  const Rgba* colour, LoadReport& report) {
    if (!ply.mayHold(element) ||
        element.count > std::numeric_limits<uint32_t>::max() - uint64_t(oldV))
        return false;
    model.resizeBuffers(oldV + static_cast<uint32_t>(element.count), model.faceCount);
    uint32_t fileFlags = 0;
    std::vector<PlySelection> selection = selectVertexProperties(element, fileFlags);
    applyOrigin(model, ply, element, oldV > 0, selection);
    model.flags |= fileFlags;
    if (element.count) std::memset(model.vertexFlags + oldV, 0, element.count);
    if (!readVertexRows(ply, element, selection, oldV, model.vertices + oldV, report)) return false;
    model.applyColor(colour, oldV);
    return true;
}

bool readFaces(velModel& model, PlyFile& ply, const PlyElement& element, uint32_t oldV,
               uint32_t oldF, ProgressMeter& meter, uint64_t vertexRows) {
    if (!ply.mayHold(element) ||
        element.count > std::numeric_limits<uint32_t>::max() - uint64_t(oldF))
        return false;
    uint32_t n = static_cast<uint32_t>(element.count);
    if (model.vertexCount == 0) {
        // Without any vertex even the empty face (0, 0, 0) would point outside the model.
        if (!ply.skipElement(element)) return false;
        logLine(0, "%d faces actually imported from PLY", 0);
        return true;
    }
    model.resizeBuffers(model.vertexCount, oldF + n);
    if (n) std::memset(model.faces + oldF, 0, sizeof(FaceRecord) * n);
    int indices = element.find("vertex_indices");
    if (indices >= 0 && !element.properties[indices].isList) indices = -1;
    const int64_t fileVertices = int64_t(model.vertexCount) - oldV;
    std::vector<int64_t> list;
    list.reserve(8);
    uint32_t imported = 0;
    for (uint32_t j = 0; j < n; ++j) {
        if (meter.due(j)) meter.report(vertexRows + j + 1);
        if (!ply.readListInstance(element, indices, list)) return false;
        if (indices < 0 || list.size() != 3) continue;
        bool inside = true;
        for (int64_t v : list) inside &= v >= 0 && v < fileVertices;
        if (!inside) continue;
        model.faces[oldF + j] = {uint32_t(list[0] + oldV), uint32_t(list[1] + oldV),
                                 uint32_t(list[2] + oldV)};
        ++imported;
    }
    logLine(0, "%d faces actually imported from PLY", static_cast<int>(imported));
    return true;
}

}  // namespace

namespace {

// The reason goes on the line after the message, so that lastError keeps the message.
// Counts refused before reading leave no reason in the file layer.
void logPlyFailure(const PlyFile& ply, const std::string& shownName) {
    logError("Unable to read PLY file: %s", shownName.c_str());
    logLine(0, "%s", ply.error().empty() ? "element counts beyond the data" : ply.error().c_str());
}

// The rows the meter counts: the first vertex and face elements.
uint64_t rowsToRead(const PlyFile& ply) {
    uint64_t vertices = 0, faces = 0;
    for (const PlyElement& element : ply.elements()) {
        if (element.name == "vertex" && !vertices) vertices = element.count;
        if (element.name == "face" && !faces) faces = element.count;
    }
    return vertices + faces;
}

// `shownName` is the name of the file being read, which an append does not give the model.
bool readPly(velModel& model, PlyFile& ply, const char* fileName, bool append, const Rgba* colour,
             const std::string& shownName) {
    // Counts that the data cannot hold are refused here, before the model is touched:
    // it keeps its data and its name.
    if (!ply.readHeader() || !ply.plausibleCounts()) {
        logPlyFailure(ply, shownName);
        return false;
    }
    const bool appending = model.setFileName(fileName, append);
    if (!appending) {
        logLine(1, "Deleting old model data");
        model.freeData();
    }
    const uint32_t oldV = model.vertexCount;
    const uint32_t oldF = model.faceCount;
    model.flags &= ~uint32_t(HasColors | HasNormals);
    // A second vertex or face element would be read over the first one and leave faces
    // pointing at vertices that are gone: only the first of each is used.
    bool haveVertices = false, haveFaces = false;
    ProgressMeter meter(kStepLoading, rowsToRead(ply), shownName.c_str());
    PartialLoadScope partial(model);
    LoadReport report{meter, partial};
    uint64_t vertexRows = 0;
    for (const PlyElement& element : ply.elements()) {
        bool ok;
        if (element.name == "vertex" && !haveVertices) {
            haveVertices = true;
            ok = readVertices(model, ply, element, oldV, colour, report);
            vertexRows = element.count;
        } else if (element.name == "face" && !haveFaces) {
            haveFaces = true;
            ok = readFaces(model, ply, element, oldV, oldF, meter, vertexRows);
        } else {
            ok = ply.skipElement(element);
        }
        if (!ok) {
            // A half-read file would look like a complete model: drop it and say so.
            model.freeData();
            logPlyFailure(ply, shownName);
            return false;
        }
    }
    model.finishLoad();
    return true;
}

std::string shownFileName(const char* name) {
    const std::string text = name ? name : "";
    return text.substr(text.rfind('\\') + 1);
}

}  // namespace

bool loadPlyModel(velModel& model, const char* fileName, bool append, const Rgba* colour) {
    if (!acceptDataFile(fileName, shownFileName(fileName).c_str())) return false;
    PlyFile ply;
    if (!ply.mapFile(fileName)) {
        logError("Cannot open file: %s", shownFileName(fileName).c_str());
        return false;
    }
    return readPly(model, ply, fileName, append, colour, shownFileName(fileName));
}

bool loadPlyBytes(velModel& model, const char* name, const void* data, size_t size, bool append,
                  const Rgba* colour) {
    PlyFile ply;
    ply.useMemory(data, size);
    return readPly(model, ply, name, append, colour, shownFileName(name));
}
