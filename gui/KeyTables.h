#pragma once
// The canvas's fixed key bindings: four tables from a toolkit key code to command text,
// indexed by mode * 2 + shift (mode 0 key press, mode 1 key held at a timer tick).
#include <unordered_map>

using KeyCommandTable = std::unordered_map<int, const char*>;

enum KeyTableIndex { KeyPress = 0, KeyPressShift = 1, KeyHold = 2, KeyHoldShift = 3 };

void fillDefaultKeyTables(KeyCommandTable tables[4]);

// The bound text for a key, or null.
const char* findKeyCommand(const KeyCommandTable tables[4], int code, int mode, bool shift);
