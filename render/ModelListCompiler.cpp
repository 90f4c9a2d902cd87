#include "render/ModelListCompiler.h"

#include <vector>

#include "engine/MessageLog.h"
#include "model/Progress.h"
#include "model/velModel.h"
#include "render/CentreLineLegs.h"
#include "render/DecimationRandom.h"
#include "render/GlHeaders.h"

namespace {

constexpr int kPlanePatchPoints = 1000;
// Elements of one part of a large model's list (see compileParts).
constexpr uint32_t kPartElements = 1u << 18;

bool isSelected(const velModel& model, uint32_t vertex) {
    return (model.vertexFlags[vertex] & kVertexSelected) != 0;
}

bool isDeleted(const velModel& model, uint32_t vertex) {
    return (model.vertexFlags[vertex] & kVertexDeleted) != 0;
}

void emitColour(const velModel& model, uint32_t vertex) {
    if (isSelected(model, vertex)) {
        glColor3ub(255, 255, 0);
    } else if ((model.flags & HasColors) == 0) {
        glColor3ub(kUncolouredGrey, kUncolouredGrey, kUncolouredGrey);
    } else {
        const VertexRecord& v = model.vertices[vertex];
        glColor3ub(v.r, v.g, v.b);
    }
}

// The elements [from, to) in one primitive.
void compilePoints(const velModel& model, DecimationFilter& filter, uint32_t from, uint32_t to) {
    // Points carry normals only when the file gave them: only those can be shaded.
    const bool normals = (model.flags & HasNormals) != 0;
    glBegin(GL_POINTS);
    for (uint32_t i = from; i < to; ++i) {
        if (!filter.keep() || isDeleted(model, i)) continue;
        emitColour(model, i);
        const VertexRecord& v = model.vertices[i];
        if (normals) glNormal3f(v.nx, v.ny, v.nz);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

// The decimation draws the points would have made: the plane patch takes its positions
// from the generator after them.
void skipPoints(const velModel& model, DecimationFilter& filter) {
    if (filter.rate() == 0 || model.planeValid == 0) return;
    for (uint32_t i = 0; i < model.vertexCount; ++i) filter.keep();
}

bool faceDrawable(const velModel& model, const FaceRecord& f) {
    const uint32_t n = model.vertexCount;
    // A face naming a vertex beyond the array is skipped rather than read out of bounds.
    if (f.a >= n || f.b >= n || f.c >= n) return false;
    return !isDeleted(model, f.a) && !isDeleted(model, f.b) && !isDeleted(model, f.c);
}

void compileFaces(const velModel& model, DecimationFilter& filter, uint32_t from, uint32_t to) {
    if ((model.flags & ShowEdges) != 0) glLineWidth(2.0f);
    std::vector<uint32_t> legsOfAKind;
    glBegin(GL_TRIANGLES);
    for (uint32_t i = from; i < to; ++i) {
        const FaceRecord& f = model.faces[i];
        if (!filter.keep() || !faceDrawable(model, f)) continue;
        const LegDraw leg = legDraw(model, i);
        if (leg == LegDraw::ByKind) legsOfAKind.push_back(i);
        if (leg != LegDraw::AsFace) continue;
        for (uint32_t corner : {f.a, f.b, f.c}) {
            const VertexRecord& v = model.vertices[corner];
            glNormal3f(v.nx, v.ny, v.nz);
            emitColour(model, corner);
            glVertex3f(v.x, v.y, v.z);
        }
    }
    glEnd();
    glLineWidth(1.0f);
    drawLegsByKind(model, legsOfAKind);
}

void compilePlane(const velModel& model, DecimationRandom& random) {
    const float* basis = model.planeBasis.get();
    const float* c = model.planeCentre;
    const float spread = 3.0f * model.planeRadius;
    glPointSize(2.0f);
    glColor3ub(0, 0, 255);
    glBegin(GL_POINTS);
    for (int i = 0; i < kPlanePatchPoints; ++i) {
        const int r1 = random.next();
        const int r2 = random.next();
        const float u = (static_cast<float>(r2) / 32767.0f * 2.0f - 1.0f) * spread;
        const float v = (static_cast<float>(r1) / 32767.0f * 2.0f - 1.0f) * spread;
        // Columns 1 and 2 of the basis span the plane.
        glVertex3f(c[0] + u * basis[3] + v * basis[6], c[1] + u * basis[4] + v * basis[7],
                   c[2] + u * basis[5] + v * basis[8]);
    }
    glEnd();
    const float* n = model.planeNormal;
    const float rho = model.planeRadius;
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glVertex3f(c[0], c[1], c[2]);
    glVertex3f(c[0] + rho * n[0], c[1] + rho * n[1], c[2] + rho * n[2]);
    glEnd();
    glPointSize(1.0f);
    glLineWidth(1.0f);
}

bool geometryPresent(const velModel& model) {
    return model.vertices != nullptr && model.vertexFlags != nullptr;
}

// What the list draws of the model's geometry: points, faces or nothing.
enum class Geometry { None, Points, Faces };

Geometry geometryOf(const velModel& model) {
    if (!geometryPresent(model)) return Geometry::None;
    if ((model.flags & ShowPoints) != 0) return Geometry::Points;
    if ((model.flags & (ShowFaces | ShowEdges)) != 0 && model.faces != nullptr)
        return Geometry::Faces;
    return Geometry::None;
}

void compileRange(const velModel& model, Geometry geometry, DecimationFilter& filter, uint32_t from,
                  uint32_t to) {
    if (geometry == Geometry::Points) compilePoints(model, filter, from, to);
    else if (geometry == Geometry::Faces) compileFaces(model, filter, from, to);
}

// Compiles the elements into parts of kPartElements, each a list of its own, and
// reports progress between them, when no list is open: whatever the report lets run (a
// repaint, a picture of a load) may then use GL without its commands landing in a list.
// False when no list names are to be had (the caller then compiles in one piece).
bool compileParts(const velModel& model, DisplayListHandle& handle, Geometry geometry,
                  DecimationFilter& filter, uint32_t elements) {
    const uint32_t parts = (elements + kPartElements - 1) / kPartElements;
    const unsigned first = glGenLists(static_cast<GLsizei>(parts));
    if (first == 0) return false;
    handle.firstPart = first;
    handle.parts = parts;
    ProgressMeter meter(kStepDisplay, elements);
    for (uint32_t p = 0; p < parts; ++p) {
        const uint32_t from = p * kPartElements;
        const uint32_t to = elements - from > kPartElements ? from + kPartElements : elements;
        glNewList(first + p, GL_COMPILE);
        compileRange(model, geometry, filter, from, to);
        glEndList();
        meter.report(to);
    }
    return true;
}

}  // namespace

void compileModelList(velModel& model, ListPoints points) {
    if (model.displayList == nullptr) {
        model.displayList = new DisplayListHandle;
        model.displayList->name = glGenLists(1);
    }
    if ((model.flags & Loaded) == 0) return;
    compileModelListAt(model, *model.displayList, model.decimationRate, points);
}

void compileModelListAt(const velModel& model, DisplayListHandle& handle, uint32_t rate,
                        ListPoints points) {
    releaseListParts(handle);
    DecimationFilter filter(rate, model.decimationSeed);
    logLine(3, "Decimation: decThreshold = %d, decMask = %d, decRate = %d", filter.threshold(),
            65535, static_cast<int>(filter.rate()));
    Geometry geometry = geometryOf(model);
    if (geometry == Geometry::Points && points == ListPoints::Splatted) {
        skipPoints(model, filter);
        geometry = Geometry::None;
    }
    const uint32_t elements = geometry == Geometry::Points  ? model.vertexCount
                              : geometry == Geometry::Faces ? model.faceCount
                                                            : 0;
    const bool inParts =
        elements > kPartElements && compileParts(model, handle, geometry, filter, elements);

    glNewList(handle.name, GL_COMPILE);
    handle.flags |= 1u;
    glColor3ub(255, 0, 0);
    if (inParts) {
        for (unsigned p = 0; p < handle.parts; ++p) glCallList(handle.firstPart + p);
    } else {
        compileRange(model, geometry, filter, 0, elements);
    }
    if (model.planeValid != 0 && model.planeBasis) compilePlane(model, filter.random());
    glEndList();
}

void releaseListParts(DisplayListHandle& handle) {
    if (handle.parts != 0) glDeleteLists(handle.firstPart, static_cast<GLsizei>(handle.parts));
    handle.firstPart = 0;
    handle.parts = 0;
}

void releaseModelList(velModel& model) {
    DisplayListHandle* handle = model.displayList;
    if (handle == nullptr) return;
    releaseListParts(*handle);
    // The name was reserved by glGenLists even if nothing was compiled into it yet.
    if (handle->name != 0) glDeleteLists(handle->name, 1);
    delete handle;
    model.displayList = nullptr;
}
