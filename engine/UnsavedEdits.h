#pragma once
// What the desktop program shows and asks about unsaved edits, without the toolkit: the
// frame's title mark, the Edit menu's item texts and, on quitting, which models to save
// and under which suggested name. Only .off files are written; the suggested name is
// never the file a model was loaded from (a save over it is the user's explicit choice).
#include <string>
#include <vector>

class Engine;
class velModel;

// The title with a leading "*" while any model has edits its file does not hold.
std::string markedTitle(const Engine& engine, const std::string& title);
// "Undo Delete 1,234 points" / "Redo ..." or plain "Undo" / "Redo" when there is no step;
// "&" doubled so that a point name cannot make a mnemonic.
std::string undoItemText(const Engine& engine);
std::string redoItemText(const Engine& engine);
// The slots of the models with unsaved edits, ascending.
std::vector<size_t> editedSlots(const Engine& engine);
// "cave-edited.off" beside "cave.las", in the loaded file's folder; "model-N-edited.off"
// for a model without a file.
std::string suggestedSaveName(const velModel& model, size_t slot);
// The command that saves the model in the slot to the path, ".off" added when the path has
// another ending; empty when the path cannot be written as a command (a line break).
std::string saveModelCommand(size_t slot, std::string path);
