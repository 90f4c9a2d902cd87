#pragma once
// Fixed-size records of a model's bulk data.
#include <cstdint>

struct VertexRecord {
    float x, y, z;     // model coordinates
    float nx, ny, nz;  // normal
    uint8_t r, g, b;
    uint8_t spare;  // written 0 by the readers, read by nothing
};
static_assert(sizeof(VertexRecord) == 28, "VertexRecord is 28 bytes");

struct FaceRecord {
    uint32_t a, b, c;  // may repeat an index: centre-line legs are degenerate faces
};
static_assert(sizeof(FaceRecord) == 12, "FaceRecord is 12 bytes");

struct EdgeRecord {
    uint32_t from, to;
};

struct EdgePointer {
    int32_t first, count;
};

struct velGenericPoint {
    float x, y, z;
};

// Leg flag byte, one per face of a centre line (velModel::legFlags): the kinds of leg
// a survey file marks, with the bits the Survex .3d format gives them. 0 is an ordinary
// underground leg (and any face of a mesh).
enum LegFlag : uint8_t { LegSurface = 0x01, LegDuplicate = 0x02, LegSplay = 0x04 };
constexpr uint8_t kLegKinds = LegSurface | LegDuplicate | LegSplay;

// What a model shows beside its geometry; chosen per model by `model N display ...` and
// kept across reloads of its data.
struct ModelDisplayOptions {
    bool labels = false;  // station names
    bool splays = true;   // splay legs
};

// Vertex flag byte.
constexpr uint8_t kVertexSelected = 1;
constexpr uint8_t kVertexDeleted = 2;

// ModelFlags bits.
enum ModelFlags : uint32_t {
    Loaded = 0x01,
    ShowPoints = 0x02,
    ShowFaces = 0x04,
    HasColors = 0x10,
    ShowEdges = 0x20,
    HasNormals = 0x40,
};

struct MarkerPoint {
    float x = 0, y = 0, z = 0;
    uint8_t valid = 0;
};

// A compiled display list, owned by the object it draws, created and deleted only by
// the renderer.
struct DisplayListHandle {
    unsigned name = 0;
    unsigned flags = 0;  // bit 0: a list has been compiled into `name`
    // A large model's geometry is compiled in parts, lists of their own that `name`
    // calls: the names firstPart to firstPart + parts - 1 (none when parts is 0).
    unsigned firstPart = 0;
    unsigned parts = 0;
};

// An RGBA colour given to a load or recolour command.
struct Rgba {
    uint8_t r, g, b, a;
};
