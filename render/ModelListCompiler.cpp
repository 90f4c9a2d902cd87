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

bool isSelected(const velModel& model, uint32_t vertex) {
    return (model.vertexFlags[vertex] & kVertexSelected) != 0;
}

bool isDeleted(const velModel& model, uint32_t vertex) {
    return (model.vertexFlags[vertex] & kVertexDeleted) != 0;
}

// Vertices that neither the file nor a command coloured are drawn in a light grey, so
// that a plain scan shows on the black background; the records themselves stay as read.
constexpr uint8_t kUncolouredGrey = 200;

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

void compilePoints(const velModel& model, DecimationFilter& filter) {
    // Points carry normals only when the file gave them: only those can be shaded.
    const bool normals = (model.flags & HasNormals) != 0;
    ProgressMeter meter(kStepDisplay, model.vertexCount);
    glBegin(GL_POINTS);
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (meter.due(i)) meter.report(i + 1);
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

void compileFaces(const velModel& model, DecimationFilter& filter) {
    if ((model.flags & ShowEdges) != 0) glLineWidth(2.0f);
    ProgressMeter meter(kStepDisplay, model.faceCount);
    std::vector<uint32_t> legsOfAKind;
    glBegin(GL_TRIANGLES);
    for (uint32_t i = 0; i < model.faceCount; ++i) {
        if (meter.due(i)) meter.report(i + 1);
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
    glNewList(handle.name, GL_COMPILE);
    handle.flags |= 1u;
    glColor3ub(255, 0, 0);

    DecimationFilter filter(rate, model.decimationSeed);
    logLine(3, "Decimation: decThreshold = %d, decMask = %d, decRate = %d", filter.threshold(),
            65535, static_cast<int>(filter.rate()));
    if (geometryPresent(model)) {
        if ((model.flags & ShowPoints) != 0) {
            if (points == ListPoints::Drawn) compilePoints(model, filter);
            else skipPoints(model, filter);
        } else if ((model.flags & (ShowFaces | ShowEdges)) != 0 && model.faces != nullptr) {
            compileFaces(model, filter);
        }
    }
    if (model.planeValid != 0 && model.planeBasis) compilePlane(model, filter.random());
    glEndList();
}

void releaseModelList(velModel& model) {
    DisplayListHandle* handle = model.displayList;
    if (handle == nullptr) return;
    // The name was reserved by glGenLists even if nothing was compiled into it yet.
    if (handle->name != 0) glDeleteLists(handle->name, 1);
    delete handle;
    model.displayList = nullptr;
}
