#pragma once
// What one journal step changed in one model, and the kept copy it is measured against.
//
// The small state (matrix, saved points, plane, the HasColors and HasNormals bits) is
// compared with a copy kept from the end of the previous step, so that any way of changing
// it is caught, a mouse drag that moved the matrix before its command ran included. The
// bulk state (deletion marks, colours, normals) is too large to keep a second copy of: the
// executor takes a before-image of what a command is about to change (takeBefore), and the
// diff keeps only the vertices that changed, with the bytes that changed xor-ed so that
// one record serves undo and redo alike. Selection marks are not data and never compared.
//
// Limits: a vertex count that changed between the before-image and the diff (only a load
// does that, and loads end a model's history first) makes the bulk diff empty.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/VertexChanges.h"
#include "model/ModelTypes.h"

class velModel;

// Bulk data a command may change.
enum JournalBulk : unsigned { BulkDeleted = 1, BulkColours = 2, BulkNormals = 4 };

struct PlaneState {
    float centre[3], normal[3], basis[9];
    float radius, dip, dipDir;
    uint8_t valid, hasBasis;
};

struct ModelKept {
    velModel* model = nullptr;
    float matrix[16] = {};
    PlaneState plane{};
    std::map<std::string, velGenericPoint> points;
    uint32_t dataFlags = 0;
    // Before-images taken in this step (BulkDeleted: whole flag bytes; the others the
    // record bytes of each vertex).
    unsigned taken = 0;
    std::vector<uint8_t> flagsBefore, coloursBefore, normalsBefore;
    // The journal's versions: the last step applied to the model, and the one it was saved at.
    uint64_t version = 0;
    uint64_t savedVersion = 0;
};

struct PointChange {
    std::string name;
    bool before = false, after = false;  // whether the point existed
    velGenericPoint was{}, now{};
};

// Changed vertices of colours or normals, with the xor of their record bytes.
struct BulkChange {
    VertexChanges which;
    std::vector<uint8_t> xorBytes;
};

struct ModelStep {
    velModel* model = nullptr;
    uint64_t priorVersion = 0;
    uint32_t dataFlagsXor = 0;
    bool matrixChanged = false;
    float matrixBefore[16] = {}, matrixAfter[16] = {};
    double realBefore[12] = {}, realAfter[12] = {};
    double sceneOrigin[3] = {};  // the scene origin the float matrices are relative to
    bool planeChanged = false;
    PlaneState planeBefore{}, planeAfter{};
    std::vector<PointChange> points;
    VertexChanges deleted;
    uint64_t nowDeleted = 0;  // of the changed marks, how many became deleted
    BulkChange colours, normals;

    bool empty() const;
    size_t bytes() const;
    // "Delete 1,234 points", "Transform model 2", ... joined by ", ".
    std::string label(size_t slot) const;
};

// Makes the kept copy the model's current state and drops the before-images.
void keepState(ModelKept& kept);
// Takes before-images of the kinds (JournalBulk bits) not taken yet in this step.
void takeBefore(ModelKept& kept, unsigned kinds);
// What changed since the kept copy; the kept copy then becomes the current state.
// compareSmall: also compare matrix, points and plane (only lines that name a model can
// change them).
ModelStep diffModel(ModelKept& kept, bool compareSmall);
// Undoes (forward false) or redoes the step on its model and tells the renderer.
void applyStep(const ModelStep& step, bool forward);

// 1234567 as "1,234,567".
std::string groupedCount(uint64_t n);
