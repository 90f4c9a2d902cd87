#include "model/velModel.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/MessageLog.h"
#include "model/ModelReaders.h"
#include "model/Progress.h"
#include "nvm/NvmData.h"
#include "render/velRenderer.h"

namespace {

void setIdentity(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Large arrays are filled front to back once per load; with 2 MiB pages the kernel
// maps them in a few hundred faults instead of hundreds of thousands.
void preferHugePages(void* block, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Grows or shrinks a heap block in place, keeping the leading bytes and zeroing any new
// tail. Fresh blocks come from calloc so that large ones arrive as untouched zero pages.
// Running out of memory ends the program on the spot: nothing sensible can follow.
void* resizeZeroed(void* block, size_t oldBytes, size_t newBytes) {
    if (newBytes == 0) {
        std::free(block);
        return nullptr;
    }
    void* grown = block ? std::realloc(block, newBytes) : std::calloc(newBytes, 1);
    if (!grown) std::abort();
    preferHugePages(grown, newBytes);
    if (block && newBytes > oldBytes) {
        std::memset(static_cast<char*>(grown) + oldBytes, 0, newBytes - oldBytes);
    }
    return grown;
}

template <typename T>
void resizeArray(T*& array, size_t oldCount, size_t newCount) {
    array = static_cast<T*>(resizeZeroed(array, oldCount * sizeof(T), newCount * sizeof(T)));
}

}  // namespace

velModel::velModel(velRenderer* r) : renderer(r) {
    // An empty model sits at the scene origin, so that its identity matrix is the real one.
    if (r) {
        origin[0] = r->origin.x;
        origin[1] = r->origin.y;
        origin[2] = r->origin.z;
    }
    setIdentity(affineMatrix);
    setIdentity(modelviewMatrix);
}

velModel::~velModel() {
    if (displayList && renderer) renderer->releaseModel(this);
    std::free(vertices);
    std::free(faces);
    std::free(vertexFlags);
    std::free(legFlags);
    std::free(edges);
    std::free(edgePointers);
}

void velModel::updateDisplayName() {
    const size_t cut = fileName.rfind('\\');
    displayName = std::string_view(fileName);
    if (cut != std::string::npos) displayName.remove_prefix(cut + 1);
}

bool velModel::setFileName(const char* name, bool append) {
    if (append && (flags & Loaded)) return true;
    fileName = name ? name : "";
    updateDisplayName();
    return false;
}

void velModel::releaseAdjacency() {
    std::free(edges);
    std::free(edgePointers);
    edges = nullptr;
    edgePointers = nullptr;
    edgeCount = 0;
}

void velModel::freeData() {
    if (renderer) renderer->releaseModel(this);
    std::free(vertices);
    std::free(faces);
    std::free(vertexFlags);
    std::free(legFlags);
    vertices = nullptr;
    faces = nullptr;
    vertexFlags = nullptr;
    legFlags = nullptr;
    stations.clear();
    releaseAdjacency();
    passageWalls.clear();
    flags &= ~static_cast<uint32_t>(Loaded);
    vertexCount = 0;
    faceCount = 0;
}

void velModel::resizeBuffers(uint32_t newVertexCount, uint32_t newFaceCount) {
    const uint32_t oldVertexCount = vertexCount;
    const uint32_t oldFaceCount = faceCount;
    vertexCount = newVertexCount;
    faceCount = newFaceCount;
    releaseAdjacency();

    resizeArray(vertices, vertices ? oldVertexCount : 0, newVertexCount);
    logLine(1, "Allocated vertex buffer: %d MB",
            static_cast<int>((size_t{newVertexCount} * sizeof(VertexRecord)) >> 20));
    if (newFaceCount != 0) {
        resizeArray(faces, faces ? oldFaceCount : 0, newFaceCount);
        logLine(1, "Allocated triangle buffer: %d MB",
                static_cast<int>((size_t{newFaceCount} * sizeof(FaceRecord)) >> 20));
    } else {
        std::free(faces);
        faces = nullptr;
    }
    if (legFlags) resizeArray(legFlags, oldFaceCount, newFaceCount);
    resizeArray(vertexFlags, vertexFlags ? oldVertexCount : 0, newVertexCount);
}

void velModel::ensureLegFlags() {
    if (!legFlags && faceCount != 0) resizeArray(legFlags, 0, faceCount);
}

void velModel::finishLoad() {
    if (faceCount != 0 && !(flags & (ShowFaces | ShowEdges))) flags |= ShowFaces;
    // A mesh read without normals gets them for shading; HasNormals stays clear, so what
    // the writers store is what the file held.
    if (faceCount != 0 && !(flags & HasNormals)) accumulateNormals();
    if (faceCount == 0 && !(flags & ShowPoints)) flags |= ShowPoints;
    flags |= Loaded;
    if (renderer) renderer->modelChanged(this);
}

void velModel::applyColor(const Rgba* colour, uint32_t first) {
    if (!colour) return;
    const unsigned alpha = colour->a;
    const bool blend = (flags & HasColors) && alpha != 255;
    auto mix = [alpha](uint8_t old, uint8_t given) {
        return static_cast<uint8_t>(((255 - alpha) * old + alpha * given) / 255);
    };
    for (uint32_t i = first; i < vertexCount; ++i) {
        VertexRecord& v = vertices[i];
        if (blend) {
            v.r = mix(v.r, colour->r);
            v.g = mix(v.g, colour->g);
            v.b = mix(v.b, colour->b);
        } else {
            v.r = colour->r;
            v.g = colour->g;
            v.b = colour->b;
        }
    }
    flags |= HasColors;
}

bool velModel::loadFile(const char* name, bool append, const Rgba* colour) {
    if (loadModelFile(*this, name, append, colour)) return true;
    // A model holding no data keeps the name it was asked to load, so that a saved project
    // recreates its slot; one holding data keeps its own name, as the readers leave it.
    if (!(flags & Loaded)) setFileName(name, false);
    return false;
}

void velModel::computeNormals() {
    if (!(flags & Loaded)) return;
    accumulateNormals();
    flags |= HasNormals;
    if (renderer) renderer->modelChanged(this);
}

void velModel::accumulateNormals() {
    for (uint32_t i = 0; i < vertexCount; ++i) {
        vertices[i].nx = vertices[i].ny = vertices[i].nz = 0.0f;
    }
    ProgressMeter meter(kStepNormals, faceCount);
    for (uint32_t f = 0; f < faceCount; ++f) {
        if (meter.due(f)) meter.report(f + 1);
        const FaceRecord& face = faces[f];
        // A face pointing outside the arrays would break an invariant elsewhere; here it
        // simply contributes nothing.
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount) continue;
        VertexRecord& a = vertices[face.a];
        VertexRecord& b = vertices[face.b];
        VertexRecord& c = vertices[face.c];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        // Unnormalised, so a larger triangle pulls its corners' normals harder.
        const float nx = uy * vz - uz * vy;
        const float ny = uz * vx - ux * vz;
        const float nz = ux * vy - uy * vx;
        for (VertexRecord* corner : {&a, &b, &c}) {
            corner->nx += nx;
            corner->ny += ny;
            corner->nz += nz;
        }
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        VertexRecord& v = vertices[i];
        const float length = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
        if (length > 0.0f) {
            v.nx /= length;
            v.ny /= length;
            v.nz /= length;
        }
    }
}
