/*
 * Runs each parsed command line through a fixed sequence of block runners and keeps the named
 * keymaps that bindings fill. A line first passes the number-word check, opens one undo step and
 * waits any requested delay; exit, or a block reporting the line handled, ends it early, the rest
 * run in turn, and a line that runs no script file ends by asking for a redraw.
 */
#include "engine/CliController.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cli/TokenIds.h"
#include "engine/EditJournal.h"
#include "engine/Engine.h"
#include "engine/ExecutorBlocks.h"
#include "engine/NumberWords.h"
#include "engine/TokenReaders.h"

CliController::CliController(Engine& e, const uint8_t* g) : engine(e), grammar(g) {}

CliController::~CliController() = default;

// e.g. "a" gives 97, "0x41" gives 65, "300" gives 300 & 0xFF = 44; an empty text gives 0.
uint8_t keyCodeFromText(const char* keyText) {
    if (keyText[0] != '\0' && keyText[1] == '\0') return static_cast<uint8_t>(keyText[0]);
    return static_cast<uint8_t>(std::strtol(keyText, nullptr, 0) & 0xFF);
}

Keymap* CliController::findKeymap(const char* name) const {
    if (!name || !*name) name = "root";
    for (Keymap* k = keymaps; k; k = k->next)
        if (k->name == name) return k;
    return nullptr;
}

Keymap* CliController::findOrCreateKeymap(const char* name) {
    if (!name || !*name) name = "root";
    if (Keymap* k = findKeymap(name)) return k;
    // Each keymap is a separate allocation owned here, so the list pointers stay valid as the
    // store grows.
    keymapStore_.push_back(std::make_unique<Keymap>());
    Keymap* k = keymapStore_.back().get();
    k->name = name;
    k->next = keymaps;
    keymaps = k;
    if (k->name == "root") rootKeymap = k;
    return k;
}

void CliController::bindKey(const char* keymapName, const char* keyText, KeySlot slot,
                            const char* command) {
    Keymap* k = findOrCreateKeymap(keymapName);
    uint8_t code = keyCodeFromText(keyText);
    std::string* table = slot == KeySlot::Press  ? k->pressCommands
                         : slot == KeySlot::Hold ? k->holdCommands
                                                 : k->releaseCommands;
    // The carriage return makes the stored text a complete line for the line editor.
    table[code] = std::string(command) + '\r';
}

void CliController::execute(velCliThread& line) {
    if (!numberWordsAcceptable(line)) return;
    // Whatever this line (and a script it runs) changes in the models is one undo step.
    EditJournal::LineScope step(*engine.journal, hasToken(line, tok::ModelSlot));
    uint32_t delayMs = static_cast<uint32_t>(tokenInt(line, tok::DelayMs, 0));
    if (delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));

    if (hasToken(line, tok::Exit)) {
        // Only a connection's thread is closed; elsewhere exit does nothing.
        if (line.connection) line.closeRequested = true;
        return;
    }
    if (runBindingBlock(*this, line)) return;
    if (runUndoBlock(engine, line)) return;
    if (runCameraBlock(engine, line)) return;
    runViewSwitchBlock(engine, line);
    runKeymapActivateBlock(*this, line);
    runZoomClipOffsetBlock(engine, line);
    runFogBlock(engine, line);
    runRasterBlock(engine, line);
    runLightBlock(engine, line);
    runReprojectionBlock(engine, line);
    if (runModelBlock(engine, line)) return;

    if (const char* path = tokenTextOr(line, tok::ExecFile, nullptr))
        runExecCommand(*this, line, path);
    else engine.redraw = 1;
}
