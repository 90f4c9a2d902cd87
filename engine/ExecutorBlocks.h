#pragma once
// The executor's blocks, run in a fixed order by CliController::execute. A block acts
// when its leading token was matched; those that can end the line return true.
#include <string>

class CliController;
class Engine;
class velCliThread;
class velModel;

bool runBindingBlock(CliController& controller, velCliThread& line);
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
