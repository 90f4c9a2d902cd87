#pragma once
// Joins the command threads to the Engine: the executor of parsed lines, the named
// keymaps filled by `bind` and `keymap`, the command server and the grammar that new
// command threads are built on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/velCliThread.h"

class Engine;
class velServer;

// Command texts per key code and drag actions per mouse button, shift state and axis.
struct Keymap {
    static constexpr unsigned kKeys = 256;
    static constexpr unsigned kButtons = 3;  // index 1 left, 2 right; 0 unused

    Keymap* next = nullptr;
    std::string name;
    // A bound text ends with one carriage return; an empty entry binds nothing.
    std::string pressCommands[kKeys];
    std::string holdCommands[kKeys];
    std::string releaseCommands[kKeys];
    uint8_t dragActions[kButtons][2][2] = {};  // [button][shift][axis]
    float dragFactors[kButtons][2][2] = {};
};

enum class KeySlot { Press = 0, Hold = 1, Release = 2 };

class CliController : public cliExecutor {
public:
    CliController(Engine& engine, const uint8_t* grammar);
    ~CliController() override;
    CliController(const CliController&) = delete;
    CliController& operator=(const CliController&) = delete;

    void execute(velCliThread& thread) override;

    // The keymap of that name ("root" when name is null or empty), created when missing.
    Keymap* findOrCreateKeymap(const char* name);
    // The keymap of that name, or null; never creates one.
    Keymap* findKeymap(const char* name) const;
    void bindKey(const char* keymapName, const char* keyText, KeySlot slot, const char* command);

    Keymap* keymaps = nullptr;  // most recently created first
    Keymap* activeKeymap = nullptr;
    Keymap* rootKeymap = nullptr;
    velServer* server = nullptr;
    Engine& engine;
    const uint8_t* grammar;

    // Scripts currently being fed (`exec` inside `exec` ...), bounded by kMaxScriptDepth.
    unsigned scriptDepth = 0;

private:
    std::vector<std::unique_ptr<Keymap>> keymapStore_;
};

// Key code of a `bind` key text: the character itself when the text is one character
// long, else the text as a number in any C base; only the low 8 bits count.
uint8_t keyCodeFromText(const char* keyText);
