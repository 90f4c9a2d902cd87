/*
 * Keeps the built-in key bindings as four static arrays and copies them into the caller's four
 * hash tables. findKeyCommand then picks one table from the mode and Shift and looks the key code
 * up there, with no fallback to another table.
 */
#include "gui/KeyTables.h"

#include <wx/defs.h>

namespace {

// The text is a string literal, so the pointers copied into the tables stay valid for the whole
// run.
struct KeyBinding {
    int code;
    const char* text;
};

// The tables read one binding a line.
// clang-format off
const KeyBinding kPress[] = {
    {WXK_F1, "view switch plan\n"},
    {WXK_F2, "view switch profile\n"},
    {WXK_F3, "view switch xsect\n"},
    {WXK_F4, "view switch fourview\n"},
    {WXK_F5, "view switch caver\n"},
    {WXK_F6, "view switch nvmcam\n"},
    {WXK_ESCAPE, "model 0 nvm hide all\n"},
    {'1', "view switch plan\n"},
    {'2', "view switch profile\n"},
    {'3', "view switch xsect\n"},
    {'4', "view switch fourview\n"},
    {'5', "view switch caver\n"},
    {'6', "view switch nvmcam\n"},
    {'[', "model 0 nvm camera next set-active\n"},
    {']', "model 0 nvm camera prev set-active\n"},
    {'\\', "model 0 nvm camera current reproject throw-cursor\n"},
    {'/', "model 0 selection fit-plane\n"},
};

// Read only while Shift is down: a key missing here gives no command then, even when kPress binds
// it.
const KeyBinding kPressShift[] = {
    {'[', "model 0 nvm show prev-match\n"},
    {']', "model 0 nvm show next-match\n"},
    {'/', "model 0 nvm search sparse reorder\n"},
};

// Upper and lower case letters are listed alike, so either code reported for a letter finds the
// same command.
const KeyBinding kHold[] = {
    {WXK_UP, "camera advance\n"},
    {WXK_DOWN, "camera retreat\n"},
    {WXK_LEFT, "camera left\n"},
    {WXK_RIGHT, "camera right\n"},
    {WXK_PAGEUP, "camera up\n"},
    {WXK_PAGEDOWN, "camera down\n"},
    {'w', "camera advance\n"},
    {'W', "camera advance\n"},
    {'s', "camera retreat\n"},
    {'S', "camera retreat\n"},
    {'a', "camera left\n"},
    {'A', "camera left\n"},
    {'d', "camera right\n"},
    {'D', "camera right\n"},
    {'-', "view zoom current out\n"},
    {'=', "view zoom current in\n"},
    {',', "view offset xsect out\n"},
    {'.', "view offset xsect in\n"},
};

const KeyBinding kHoldShift[] = {
    {WXK_UP, "camera slightly advance\n"},
    {WXK_DOWN, "camera slightly retreat\n"},
    {WXK_LEFT, "camera slightly left\n"},
    {WXK_RIGHT, "camera slightly right\n"},
    {WXK_PAGEUP, "camera slightly up\n"},
    {WXK_PAGEDOWN, "camera slightly down\n"},
    {'w', "camera slightly advance\n"},
    {'W', "camera slightly advance\n"},
    {'s', "camera slightly retreat\n"},
    {'S', "camera slightly retreat\n"},
    {'a', "camera slightly left\n"},
    {'A', "camera slightly left\n"},
    {'d', "camera slightly right\n"},
    {'D', "camera slightly right\n"},
    {'-', "view clip current in\n"},
    {'=', "view clip current out\n"},
    {',', "view offset xsect out by 0.1\n"},
    {'.', "view offset xsect in by 0.1\n"},
};
// clang-format on

template <size_t N>
void fill(KeyCommandTable& table, const KeyBinding (&bindings)[N]) {
    // Assignment overwrites, so a code listed twice keeps its later text.
    for (const KeyBinding& b : bindings) table[b.code] = b.text;
}

}  // namespace

// Each array goes to the slot named by KeyTableIndex, which matches the mode * 2 + shift index
// that findKeyCommand computes.
void fillDefaultKeyTables(KeyCommandTable tables[4]) {
    fill(tables[KeyPress], kPress);
    fill(tables[KeyPressShift], kPressShift);
    fill(tables[KeyHold], kHold);
    fill(tables[KeyHoldShift], kHoldShift);
}

const char* findKeyCommand(const KeyCommandTable tables[4], int code, int mode, bool shift) {
    // Other modes would index past the four tables. Example: mode 1 with Shift gives index 3, the
    // held-key Shift table.
    if (mode < 0 || mode > 1) return nullptr;
    const KeyCommandTable& table = tables[mode * 2 + (shift ? 1 : 0)];
    const auto it = table.find(code);
    return it == table.end() ? nullptr : it->second;
}
