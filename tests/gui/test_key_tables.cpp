// The canvas's fixed key tables and the menu command texts.
#include <gtest/gtest.h>

#include <string>

#include <wx/defs.h>

#include "gui/KeyTables.h"
#include "gui/MainMenus.h"

namespace {

std::string lookup(const KeyCommandTable* t, int code, int mode, bool shift) {
    const char* text = findKeyCommand(t, code, mode, shift);
    return text ? text : "<none>";
}

// Four tables filled by fillDefaultKeyTables, indexed by KeyPress, KeyPressShift, KeyHold and
// KeyHoldShift; pinning their sizes makes any added or dropped binding fail here before the
// lookups are checked.
TEST(KeyTables, SizesAndSelectedBindings) {
    KeyCommandTable t[4];
    fillDefaultKeyTables(t);
    EXPECT_EQ(t[KeyPress].size(), 17u);
    EXPECT_EQ(t[KeyPressShift].size(), 3u);
    EXPECT_EQ(t[KeyHold].size(), 18u);
    EXPECT_EQ(t[KeyHoldShift].size(), 18u);

    // Each case looks up one code in one mode, with or without Shift; the cases show WXK_UP bound
    // only in mode 1, the function keys only in mode 0, and mode 2 finding nothing at all.
    struct Case {
        int code, mode;
        bool shift;
        const char* text;
    } cases[] = {
        {WXK_UP, 1, false, "camera advance\n"},
        {WXK_UP, 0, false, "<none>"},  // holding, not pressing, walks
        {WXK_UP, 1, true, "camera slightly advance\n"},
        {WXK_F1, 0, false, "view switch plan\n"},
        {WXK_F3, 0, false, "view switch xsect\n"},
        {'4', 0, false, "view switch fourview\n"},
        {'/', 0, false, "model 0 selection fit-plane\n"},
        {'/', 0, true, "model 0 nvm search sparse reorder\n"},
        {'[', 0, false, "model 0 nvm camera next set-active\n"},
        {'[', 0, true, "model 0 nvm show prev-match\n"},
        {'-', 1, true, "view clip current in\n"},
        {'.', 1, true, "view offset xsect in by 0.1\n"},
        {'w', 1, false, "camera advance\n"},
        {'D', 1, true, "camera slightly right\n"},
        {'q', 1, false, "<none>"},
        {WXK_F1, 2, false, "<none>"},  // no such mode
    };
    // The streamed key code names the failing case, since several cases share the same expected
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(lookup(t, c.code, c.mode, c.shift), c.text) << "code " << c.code;
}

// menuCommandText turns a menu id into the command line it sends, each ending in a newline.
TEST(MainMenus, CommandTexts) {
    EXPECT_STREQ(menuCommandText(9), "view switch plan\n");
    EXPECT_STREQ(menuCommandText(15), "view zoom current in by 1.4\n");
    EXPECT_STREQ(menuCommandText(18), "view clip current out by 1.4\n");
    EXPECT_STREQ(menuCommandText(19), "model 0 nvm camera prev set-active\n");
    EXPECT_STREQ(menuCommandText(27), "model 0 nvm hide all\n");
    EXPECT_STREQ(menuCommandText(33), "model 0 nvm show prev-match\n");
    EXPECT_STREQ(menuCommandText(35), "view offset xsect out\n");
    // Ids with no command give a null pointer, not an empty string, so callers must test for null.
    for (int id : {0, 1, 8, 36, 37, 38, 39}) EXPECT_EQ(menuCommandText(id), nullptr) << id;
}

}  // namespace
