#pragma once
// The executor's blocks, run in a fixed order by CliController::execute. A block acts
// when its leading token was matched; those that can end the line return true.
#include <string>

class CliController;
class Engine;
class velCliThread;
class velModel;
struct NvmCamera;

bool runBindingBlock(CliController& controller, velCliThread& line);
// `undo`, `redo` and `set undo-memory N`; true when the line ends (undo, redo).
bool runUndoBlock(Engine& engine, velCliThread& line);
// Before the model block runs its steps on a model: tells the edit journal which bulk
// data the line's words are about to change.
void noteBulkEdits(Engine& engine, const velCliThread& line, velModel& model);
bool runCameraBlock(Engine& engine, velCliThread& line);
void runViewSwitchBlock(Engine& engine, velCliThread& line);
void runKeymapActivateBlock(CliController& controller, velCliThread& line);
void runZoomClipOffsetBlock(Engine& engine, velCliThread& line);
void runFogBlock(Engine& engine, velCliThread& line);
void runRasterBlock(Engine& engine, velCliThread& line);
void runLightBlock(Engine& engine, velCliThread& line);
void runReprojectionBlock(Engine& engine, velCliThread& line);
// Returns true when the line ends without the final block (load, save).
bool runModelBlock(Engine& engine, velCliThread& line);
// `model N nvm load|search` (true when the line ends: an empty selection), and the
// overlay flags, match stepping and camera browsing of a model with NVM data (true when
// the line ends: a camera not found, a diagnostic).
bool runNvmLoadOrSearch(Engine& engine, velCliThread& line, velModel& model);
bool runNvmBrowsing(Engine& engine, velCliThread& line, velModel& model);
// Prints text line by line so that each "\r\n"-ended line lands in the log on its own.
void printLines(velCliThread& line, const std::string& text);
// `exec FILE`: feeds the file to the line's thread.
void runExecCommand(CliController& controller, velCliThread& line, const char* path);
// `model N nvm camera <sel> reproject ...`: one camera, or every camera in the current
// order when camera is null (`*`). Sets the status line after throw-cursor and tells
// the renderer when colours or marks changed.
void runCameraReproject(Engine& engine, velCliThread& line, velModel& model, NvmCamera* camera);
// `model N nvm search dense [no-map] [reorder]`; false when the selection is empty.
bool runDenseSearch(Engine& engine, velCliThread& line, velModel& model);
