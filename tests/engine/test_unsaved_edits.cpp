// What the desktop program shows and asks about unsaved edits, without the toolkit: the
// title mark, the Edit menu's texts, which models to save and the save command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/UnsavedEdits.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

TEST(UnsavedEdits, TitleAndMenuFollowTheJournal) {
    ScratchDir dir;
    EngineFixture f;
    const std::string cube = dir.write("a&b.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    f.run("model load from " + cube);
    f.run("model load from " + cube);
    EXPECT_EQ(markedTitle(f.engine, "wxVelmo"), "wxVelmo");
    EXPECT_EQ(undoItemText(f.engine), "Undo");
    f.run("model 1 point P&Q set-to 1 2 3");
    EXPECT_EQ(markedTitle(f.engine, "wxVelmo"), "*wxVelmo");
    // The ampersand in the point name comes out doubled, so the menu shows it as text instead of
    // reading it as a mnemonic.
    EXPECT_EQ(undoItemText(f.engine), "Undo Set point P&&Q");  // no mnemonic from a name
    // Only slot 1 was edited, so only slot 1 is listed.
    EXPECT_EQ(editedSlots(f.engine), std::vector<size_t>{1});
    f.run("undo");
    EXPECT_EQ(redoItemText(f.engine), "Redo Set point P&&Q");
    EXPECT_EQ(markedTitle(f.engine, "wxVelmo"), "wxVelmo");
    // After the undo no slot counts as edited, and the title mark is gone.
    EXPECT_TRUE(editedSlots(f.engine).empty());
    // Slot 0 was never edited, yet it gets a suggestion: -edited goes before .off, in the source
    // file's folder.
    EXPECT_EQ(suggestedSaveName(*f.engine.models[0], 0), dir.file("a&b-edited.off"));
}

TEST(UnsavedEdits, SaveNamesAndCommands) {
    EngineFixture f;
    velModel unnamed(&f.renderer);
    // A model with no source file gets a name built from the slot number it is given.
    EXPECT_EQ(suggestedSaveName(unnamed, 3), "model-3-edited.off");
    const struct {
        const char* path;
        const char* command;
    } cases[] = {
        {"/caves/dow.off", "model 2 save /caves/dow.off\n"},
        {"/caves/dow", "model 2 save /caves/dow.off\n"},
        {"/caves/dow.las", "model 2 save /caves/dow.las.off\n"},
        {"/caves/my dow.off", "model 2 save /caves/my dow.off\n"},
        {".off", "model 2 save .off.off\n"},
        {"/caves/two\nlines.off", ""},
        {"", ""},
    };
    // A path without a trailing .off gains one; ".off" alone is treated as a stem; a line break or
    // an empty path yields no command.
    for (const auto& c : cases) EXPECT_EQ(saveModelCommand(2, c.path), c.command) << c.path;
}
