/*
 * Keeps one display list per model and draws each model's wall mesh through it. draw compiles a
 * list only when its entry is stale, invalidate marks an entry stale, and release deletes the list
 * and forgets the model.
 */
#include "render/PassageWallsGL.h"

#include "model/velModel.h"
#include "render/GlHeaders.h"

namespace {

// The grey an uncoloured scan is drawn in, so that walls and scans look alike.
constexpr GLubyte kWallGrey = 200;

void compileWalls(const PassageWalls& walls, GLuint name) {
    glNewList(name, GL_COMPILE);
    glColor3ub(kWallGrey, kWallGrey, kWallGrey);
    glBegin(GL_TRIANGLES);
    for (const WallVertex& v : walls.mesh) {
        glNormal3f(v.nx, v.ny, v.nz);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
    glEndList();
}

}  // namespace

bool WallLists::shown(const velModel& model) {
    return model.wallsShown && !model.passageWalls.mesh.empty();
}

void WallLists::invalidate(const velModel* model) {
    const auto it = lists_.find(model);
    if (it != lists_.end()) it->second.stale = true;
}

void WallLists::release(const velModel* model, bool contextReady) {
    const auto it = lists_.find(model);
    if (it == lists_.end()) return;
    if (contextReady && it->second.name != 0) glDeleteLists(it->second.name, 1);
    lists_.erase(it);
}

bool WallLists::draw(const velModel& model) {
    // operator[] creates a missing entry with name 0 and stale set, so a model's first draw
    // generates a name and compiles it; invalidate on a model not yet drawn does nothing.
    Entry& entry = lists_[&model];
    bool compiled = false;
    if (entry.name == 0) entry.name = glGenLists(1);
    if (entry.stale) {
        compileWalls(model.passageWalls, entry.name);
        entry.stale = false;
        compiled = true;
    }
    glCallList(entry.name);
    return compiled;
}
