// The `model` commands: slot rules for load and append, saved points, the editing steps,
// save, info, display, NVM and normals.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/TokenIds.h"
#include "cli/velCliThread.h"
#include "engine/EditJournal.h"
#include "engine/Engine.h"
#include "engine/ExecutorBlocks.h"
#include "engine/MessageLog.h"
#include "engine/ModelEditCommands.h"
#include "engine/SceneLoad.h"
#include "engine/TokenReaders.h"
#include "model/ModelDisplay.h"
#include "model/ModelInfo.h"
#include "model/ModelOrigin.h"
#include "model/OffWriter.h"
#include "model/SavedPoints.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

// The value 255 asks for the next free slot: runModelBlock replaces it with the current model
// count, so a load with it appends a new model.
constexpr uint32_t kNextFreeSlot = 255;

// The caller passes a slot no greater than the model count. A slot equal to the count grows the
// list by one model bound to the engine's renderer, which keeps the index on the next line in
// range.
void loadIntoSlot(Engine& engine, velCliThread& line, uint32_t slot) {
    const char* file = tokenTextOr(line, tok::LoadFile, "");
    uint8_t colour[4] = {0, 0, 0, 255};
    bool coloured = tokenColor(line, colour, true);
    if (slot == engine.models.size())
        engine.models.push_back(std::make_unique<velModel>(engine.renderer));
    velModel& model = *engine.models[slot];
    Rgba rgba{colour[0], colour[1], colour[2], colour[3]};
    // A colour reaches the loader only when tokenColor reported one, and null otherwise; the
    // append flag comes straight from the line. Success only requests a redraw, and failure prints
    // the reason from lastError().
    if (loadIntoScene(engine, model, file, hasToken(line, tok::Append), coloured ? &rgba : nullptr))
        engine.redraw = 1;
    else line.print("Cannot load model '%s': '%s'\r\n", file, lastError());
}

// Exactly one action runs, tested in this order: coordinates with a Z value set the point, so they
// win over delete, and delete wins over see.
void runPointStep(Engine& engine, velCliThread& line, velModel& model) {
    std::string name = tokenTextOr(line, tok::PointId, "");
    if (hasTokenText(line, tok::PointZ)) {
        // Typed in real coordinates, stored relative to the model origin.
        auto real = [&](unsigned id) { return std::atof(tokenTextOr(line, id, "0")); };
        // Missing X or Y text reads as "0", so a line giving only Z = 5 stores the point made from
        // real (0, 0, 5).
        const velGenericPoint p =
            storedPoint(model, real(tok::PointX), real(tok::PointY), real(tok::PointZ));
        setSavedPoint(model, name, p.x, p.y, p.z);
    } else if (hasToken(line, tok::Delete)) {
        deleteSavedPoint(model, name);
    } else if (hasToken(line, tok::See)) {
        seeSavedPoint(model, name, *engine.renderer);
    }
}

// `labels` and `splays` with `on` or `off`; alone they mean `on`.
bool runDisplaySwitch(velCliThread& line, velModel& model) {
    // Any nonzero number counts as on; the function returns false when neither word is present, so
    // runDisplayStep can try its remaining choices.
    const bool on = tokenInt(line, tok::Switch, 1) != 0;
    if (hasToken(line, tok::DisplayLabels)) showLabels(model, on);
    else if (hasToken(line, tok::DisplaySplays)) showSplays(model, on);
    else return false;
    return true;
}

// The order of precedence is walls, then labels or splays, then the first matching table entry;
// each ends the step.
void runDisplayStep(velCliThread& line, velModel& model) {
    // Walls are drawn from their own list, which a change of choice leaves as it is:
    // the redraw that follows every command shows the change.
    if (hasToken(line, tok::DisplayWalls)) {
        model.wallsShown = tokenInt(line, tok::WallsChoice, 1) != 0;
        return;
    }
    if (runDisplaySwitch(line, model)) return;
    struct Choice {
        uint16_t id;
        DisplayCommand command;
    };
    // Table order is priority: when a line holds several of these words, only the first one listed
    // here is applied.
    static const Choice choices[] = {
        {tok::Refine, DisplayCommand::Refine},      {tok::Generalize, DisplayCommand::Generalize},
        {tok::DisplayNone, DisplayCommand::None},   {tok::DisplayPoints, DisplayCommand::Points},
        {tok::DisplayFaces, DisplayCommand::Faces}, {tok::DisplayEdges, DisplayCommand::Edges},
    };
    for (const Choice& c : choices) {
        if (hasToken(line, c.id)) {
            applyDisplay(model, c.command);
            return;
        }
    }
    // Reached only when no word matched; the renderer is still told that the model changed.
    model.renderer->modelChanged(&model);
}

// Steps 3 to 15 on an existing slot; true when the line ends here.
bool runSlotSteps(Engine& engine, velCliThread& line, uint32_t slot) {
    // The caller has checked slot < count. The journal hears of bulk edits before any step runs,
    // so its before-images come ahead of the changes.
    velModel& model = *engine.models[slot];
    ModelCommandContext ctx{engine, line, model, slot};
    noteBulkEdits(engine, line, model);
    if (hasToken(line, tok::Point)) runPointStep(engine, line, model);
    if (hasToken(line, tok::TransformTo)) {
        // A missing target reads as -1, which becomes 4294967295 as uint32_t and fails the bound
        // check, so no transform runs.
        uint32_t target = static_cast<uint32_t>(tokenInt(line, tok::TransformTo, -1));
        if (target < engine.models.size()) runTransformToCommand(ctx);
    }
    // With a save file present, `selection` only says what to save, so the selection command is
    // skipped.
    if (hasToken(line, tok::Selection) && !hasToken(line, tok::SaveFile)) runSelectionCommand(ctx);
    if (hasToken(line, tok::Recolor)) runRecolorCommand(ctx);
    // A save ends the line, so info, display, NVM and transform on the same line do not run. Only
    // a whole-model save marks the journal as saved.
    if (const char* file = tokenTextOr(line, tok::SaveFile, nullptr)) {
        const bool selection = hasToken(line, tok::Selection);
        if (!saveOff(model, file, selection))
            line.print("Cannot save model '%s': '%s'\r\n", file, lastError());
        else if (!selection) engine.journal->markSaved(model);
        return true;
    }
    if (hasToken(line, tok::Info)) printLines(line, modelInfoText(model));
    if (hasToken(line, tok::Display)) runDisplayStep(line, model);
    // The NVM step ends the line only when runNvmLoadOrSearch returns true.
    if (hasToken(line, tok::Nvm) && runNvmLoadOrSearch(engine, line, model)) return true;
    if (hasToken(line, tok::ComputeNormals)) model.computeNormals();
    if (hasToken(line, tok::Transform)) runTransformCommand(ctx);
    return runNvmBrowsing(engine, line, model);
}

}  // namespace

// Each piece keeps its own "\r\n", and a tail without one is printed as it is: "a\r\nb" prints
// "a\r\n", then "b". The explicit length in "%.*s" means a '%' in the text is never read as a
// format.
void printLines(velCliThread& line, const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        size_t next = end == std::string::npos ? text.size() : end + 2;
        line.print("%.*s", static_cast<int>(next - start), text.c_str() + start);
        start = next;
    }
}

// A missing slot reads as -1, and then the block does nothing.
bool runModelBlock(Engine& engine, velCliThread& line) {
    int32_t value = tokenInt(line, tok::ModelSlot, -1);
    if (value == -1) return false;
    uint32_t count = static_cast<uint32_t>(engine.models.size());
    uint32_t slot = static_cast<uint32_t>(value);
    // With two models loaded, slot 255 becomes 2.
    if (slot == kNextFreeSlot) slot = count;

    if (hasToken(line, tok::LoadFile)) {
        // A load may use slot == count, which appends a model. Any other negative value turns into
        // a huge unsigned number and is refused here.
        if (slot > count) {
            line.print("Model %d not loaded\r\n", static_cast<int>(slot));
            return false;
        }
        loadIntoSlot(engine, line, slot);
        return true;
    }
    // Every other step needs an existing model: with two loaded, `model 2 info` prints "not
    // loaded".
    if (slot >= count) {
        line.print("Model %d not loaded\r\n", static_cast<int>(slot));
        return false;
    }
    return runSlotSteps(engine, line, slot);
}
