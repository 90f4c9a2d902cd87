#pragma once
// One loaded point cloud or mesh: flat arrays of vertices, faces and per-vertex marks,
// the transform that places it in the world, named saved points and the last plane fit.
// Readers fill it only through setFileName / freeData / resizeBuffers / finishLoad.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "model/ModelTypes.h"
#include "model/PassageWalls.h"
#include "model/Stations.h"

class velRenderer;
struct NvmData;

class velModel {
public:
    explicit velModel(velRenderer* renderer);
    ~velModel();
    velModel(const velModel&) = delete;
    velModel& operator=(const velModel&) = delete;

    // --- reader protocol -------------------------------------------------------------
    // Returns whether this load appends (append asked and the model holds data).
    bool setFileName(const char* name, bool append);
    void freeData();
    // Resizes the three arrays in place keeping the leading entries; new entries are
    // zero. Drops the adjacency list.
    void resizeBuffers(uint32_t newVertexCount, uint32_t newFaceCount);
    void finishLoad();
    void applyColor(const Rgba* colour, uint32_t first);

    // Chooses a reader by the name's ending; false with lastError set on failure.
    bool loadFile(const char* name, bool append, const Rgba* colour);

    // Gives the model a leg flag byte per face (all 0) unless it has them already.
    void ensureLegFlags();

    void computeNormals();
    // Drops the adjacency list (edges and edgePointers).
    void releaseAdjacency();

    // --- fields ----------------------------------------------------------------------
    std::string_view displayName;  // view into fileName after its last backslash
    std::string fileName;
    float affineMatrix[16];     // column-major, stored model to scene (see SceneOrigin.h)
    float modelviewMatrix[16];  // saved by the renderer at its last draw
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    uint32_t edgeCount = 0;
    VertexRecord* vertices = nullptr;
    FaceRecord* faces = nullptr;
    uint8_t* vertexFlags = nullptr;
    uint8_t* legFlags = nullptr;  // per face (LegFlag bits); null unless a centre line has kinds
    EdgeRecord* edges = nullptr;
    EdgePointer* edgePointers = nullptr;
    std::unique_ptr<NvmData> nvm;
    uint32_t flags = 0;
    std::map<std::string, velGenericPoint> savedPoints;  // byte-wise name order
    // Between the survey levels of the saved points' names, as a survey file gives them.
    char pointSeparator = '.';
    StationTable stations;  // a centre line's named stations, as read
    ModelDisplayOptions display;
    velRenderer* const renderer;
    MarkerPoint markerPoint;
    DisplayListHandle* displayList = nullptr;
    uint32_t decimationRate = 0;
    uint32_t decimationSeed = 0;
    float planeCentre[3] = {0, 0, 0};
    float planeNormal[3] = {0, 0, 0};
    std::unique_ptr<float[]> planeBasis;  // 3x3 when a plane was fitted
    float planeRadius = 0;
    float dip = 0;
    float dipDir = 0;
    uint8_t planeValid = 0;
    // What the stored vertices, saved points and plane centre are relative to: zero, or
    // the scene origin for a file with large coordinates (see SceneOrigin.h).
    double origin[3] = {0, 0, 0};
    // Passage walls from a survey's cross-sections (display only, see PassageWalls.h),
    // and whether they are drawn: `model N display walls on|off`. The choice outlives
    // the data, so that a slot reloaded with another survey keeps it.
    PassageWalls passageWalls;
    bool wallsShown = true;

private:
    void updateDisplayName();
    // Area-weighted vertex normals from the faces, written into the vertex records.
    void accumulateNormals();
};
