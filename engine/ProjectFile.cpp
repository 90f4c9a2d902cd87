// Saving a project: a script whose lines rebuild the models, their saved points and
// display modes, the blending of photographs, the camera and the views when it is run.
#include <cstdio>
#include <string>

#include "engine/AngleText.h"
#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "model/ModelDisplay.h"
#include "model/ModelOrigin.h"
#include "model/SafeWrite.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"
#include "render/velRenderer.h"

namespace {

const char* const kViewNames[] = {"plan", "profile", "xsect", "caver", "nvmcam"};

// A name goes into a project as the tail of a command line. Characters the line editor
// acts on (line ends, editing keys, "?", Tab) would cut the name short or even run
// what follows them as a command of its own when the project is replayed.
bool fitsCommandLine(const std::string& name) {
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '?') return false;
    return true;
}

// A saved point's name is one word of the command.
bool fitsWord(const std::string& name) {
    return !name.empty() && name.find(' ') == std::string::npos && fitsCommandLine(name);
}

// A file name that cannot be written loses its whole model, so nothing is saved.
bool checkFileNames(const Engine& engine) {
    for (size_t i = 0; i < engine.models.size(); ++i) {
        const velModel& m = *engine.models[i];
        if (!fitsCommandLine(m.fileName) || (m.nvm && !fitsCommandLine(m.nvm->path))) {
            logError("Cannot save project: a file name of model %zu cannot be written as a command",
                     i);
            return false;
        }
    }
    return true;
}

// Station names and splays, for models they apply to or where they differ from a fresh
// model's (a replay may load into a slot that had other choices).
void writeCentreLineChoices(std::FILE* f, int i, const velModel& m) {
    const ModelDisplayOptions fresh;
    auto onOff = [](bool on) { return on ? "on" : "off"; };
    if (!m.stations.empty() || m.display.labels != fresh.labels)
        std::fprintf(f, "model %d display labels %s\r\n", i, onOff(m.display.labels));
    if (m.display.splays != fresh.splays || hasLegKind(m, LegSplay))
        std::fprintf(f, "model %d display splays %s\r\n", i, onOff(m.display.splays));
}

// Returns how many saved points were left out because their names cannot be written.
// Matrices and points are written in real coordinates (see model/SceneOrigin.h).
int writeModel(std::FILE* f, int i, const velModel& m) {
    double a[12];
    realMatrixRows(m, a);
    std::fprintf(f, "model %d load from %s\r\n", i, m.fileName.c_str());
    std::fprintf(f,
                 "model %d transform matrix x %.6f %.6f %.6f %.6f y %.6f %.6f %.6f %.6f"
                 " z %.6f %.6f %.6f %.6f\r\n",
                 i, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    int leftOut = 0;
    for (const auto& [name, p] : m.savedPoints) {
        if (!fitsWord(name)) {
            logError(
                "Point '%s' of model %d left out of the project: its name cannot be written as a "
                "command",
                name.c_str(), i);
            ++leftOut;
            continue;
        }
        double at[3];
        realPoint(m, p, at);
        std::fprintf(f, "model %d point %s set-to %.6f %.6f %.6f\r\n", i, name.c_str(), at[0],
                     at[1], at[2]);
    }
    // A reloaded mesh can show points and faces at once and is then drawn as points;
    // writing both lines would replay it as faces.
    if (m.flags & ShowPoints) std::fprintf(f, "model %d display points\r\n", i);
    if (m.flags & ShowEdges) std::fprintf(f, "model %d display edges\r\n", i);
    if ((m.flags & ShowFaces) && !(m.flags & ShowPoints))
        std::fprintf(f, "model %d display faces\r\n", i);
    // The walls choice of a survey with cross-sections, and any choice differing from
    // the default.
    if (!m.passageWalls.sections.empty() || !m.wallsShown)
        std::fprintf(f, "model %d display walls %s\r\n", i, m.wallsShown ? "on" : "off");
    writeCentreLineChoices(f, i, m);
    std::fprintf(f, "\r\n");
    return leftOut;
}

void writeViews(std::FILE* f, const velRenderer& c) {
    std::fprintf(f, "camera set %.6f %.6f %.6f %.1f %.1f\n", toReal(c.x, c.origin.x),
                 toReal(c.y, c.origin.y), toReal(c.z, c.origin.z), degrees(c.yaw),
                 degrees(c.pitch));
    for (int v = 0; v <= ViewNvmcam; ++v) {
        std::fprintf(f, "view zoom %s set-to %.6f\r\n", kViewNames[v], c.views[v].zoom);
        std::fprintf(f, "view clip %s set-to %.6f\r\n", kViewNames[v], c.views[v].clip);
        if (c.viewMode == v) std::fprintf(f, "view switch %s\r\n", kViewNames[v]);
    }
    if (c.viewMode == ViewFourview) std::fprintf(f, "view switch fourview\r\n");
    // Left out while unchosen, so that the replay keeps the per-model default.
    if (c.eyeDome.chosen) std::fprintf(f, "view set eye-dome %s\r\n", c.eyeDome.on ? "on" : "off");
}

// The reason goes on the line after the message, so that lastError keeps the message.
bool reportUnwritten(const char* path, const SafeWrite& file) {
    logError("Unable to write to file '%s'", path);
    logLine(0, "%s", file.error().c_str());
    return false;
}

}  // namespace

bool Engine::saveProject(const char* path, bool* incomplete) {
    if (incomplete) *incomplete = false;
    if (!checkFileNames(*this)) return false;
    SafeWrite file(path);
    std::FILE* f = file.file();
    if (!f) return reportUnwritten(path, file);
    int leftOut = 0;
    for (size_t i = 0; i < models.size(); ++i)
        leftOut += writeModel(f, static_cast<int>(i), *models[i]);
    if (!models.empty() && models[0]->nvm)
        std::fprintf(f, "model 0 nvm load 0 from %s\r\n", models[0]->nvm->path.c_str());
    std::fprintf(f, "set reprojection blend %s\r\n", reprojection.blend ? "on" : "off");
    writeViews(f, *renderer);
    if (!file.commit()) return reportUnwritten(path, file);
    if (leftOut == 0) return true;
    logError("Project saved without %d saved point%s that a command cannot name", leftOut,
             leftOut == 1 ? "" : "s");
    if (incomplete) *incomplete = true;
    return false;
}
