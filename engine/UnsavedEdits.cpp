/*
 * Each function reads the Engine's journal and model list at call time and keeps no state of its
 * own. The suggested save name can be passed on to saveModelCommand, which turns a path into one
 * command line for the command thread.
 */
#include "engine/UnsavedEdits.h"

#include <filesystem>

#include "engine/EditJournal.h"
#include "engine/Engine.h"
#include "model/velModel.h"

namespace {

// An empty step gives the bare verb. Otherwise every '&' is doubled, so the step "A&B" becomes
// "Undo A&&B".
std::string itemText(const char* verb, std::string step) {
    if (step.empty()) return verb;
    std::string text = std::string(verb) + " ";
    for (char c : step) text += c == '&' ? std::string("&&") : std::string(1, c);
    return text;
}

}  // namespace

std::string markedTitle(const Engine& engine, const std::string& title) {
    return engine.journal->anyEdited() ? "*" + title : title;
}

std::string undoItemText(const Engine& engine) {
    return itemText("Undo", engine.journal->undoLabel());
}

std::string redoItemText(const Engine& engine) {
    return itemText("Redo", engine.journal->redoLabel());
}

std::vector<size_t> editedSlots(const Engine& engine) {
    std::vector<size_t> slots;
    for (size_t i = 0; i < engine.models.size(); ++i)
        if (engine.journal->edited(*engine.models[i])) slots.push_back(i);
    return slots;
}

std::string suggestedSaveName(const velModel& model, size_t slot) {
    if (model.fileName.empty()) return "model-" + std::to_string(slot) + "-edited.off";
    std::filesystem::path path(model.fileName);
    // replace_filename keeps the folder, so "/d/cave.las" becomes "/d/cave-edited.off". A loaded
    // "x.off" becomes "x-edited.off" and not itself.
    path.replace_filename(path.stem().string() + "-edited.off");
    return path.string();
}

std::string saveModelCommand(size_t slot, std::string path) {
    // A CR or LF would end the command line early, so an empty result refuses the path.
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return {};
    const std::string ending = ".off";
    // The comparison is case-sensitive and needs something before the ending. ".off" alone becomes
    // ".off.off", and "a.OFF" becomes "a.OFF.off".
    const bool hasEnding = path.size() > ending.size() &&
                           path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
    if (!hasEnding) path += ending;
    return "model " + std::to_string(slot) + " save " + path + "\n";
}
