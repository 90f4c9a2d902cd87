// What the model tree's menus, clicks and dialogs do, on the Engine wired as the main frame
// wires it: the menus of every item kind, the command text of every menu id, the direct
// model calls, the status lines, and items that went out of date between resyncs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/TreeCommands.h"
#include "model/SavedPoints.h"
#include "model/SceneOrigin.h"
#include "model/Transform.h"
#include "nvm/NvmData.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

// A closed tetrahedron in OFF form, four vertices and four triangles, reported later as "4 points,
// 4 triangles".
const char* const kTetra =
    "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 1 3\n3 0 2 3\n3 1 2 3\n";

using Texts = std::vector<std::string>;

// Renders a menu as one line: a submenu opens "[label: ", its end closes "] ", and each other
// entry is "id label; " with " {help}" only when the help text is non-empty. Help is dereferenced,
// so every entry needs a non-null help string.
std::string flatten(const std::vector<TreeMenuEntry>& menu) {
    std::string out;
    for (const TreeMenuEntry& e : menu) {
        if (e.id == TreeSubmenu) out += std::string("[") + e.label + ": ";
        else if (e.id == TreeSubmenuEnd) out += "] ";
        else
            out += std::to_string(e.id) + " " + e.label +
                   (*e.help ? std::string(" {") + e.help + "}" : "") + "; ";
    }
    return out;
}

// The arguments are the item kind, whether images exist and whether the model is being edited with
// the mouse. The expected strings fix both the order of the entries and their ids, which are not
// in numeric order (26 and 27 come before 25).
TEST(TreeMenus, EveryKindOffersItsItemsInOrder) {
    struct Case {
        int kind;
        bool images;
        bool editing;
        const char* menu;
    };
    const Case cases[] = {
        {ItemCategory, false, false, "22 Resync tree; "},
        {ItemCategory, true, false,
         "22 Resync tree; [Order by: 23 Filename {Order images by file name}; "
         "24 Index {Revert to original order from NVM file}; "
         "26 Depth {Order images by depth relative to camera}; "
         "27 Distance {Find images closest to camera}; "
         "25 Seen features {Order images by seen features}; ] "},
        {ItemModel, false, false,
         "21 Set as master; [Display: 4 None; 5 Points; 7 Edges; 6 Faces; ] "
         "[Selection: 8 Fit plane; 9 Save as...; 10 Reset; 11 Delete; ] "
         "[Transform: 18 Transformation matrix...; 20 Transform to master; 19 Reset; "
         "29 Edit with mouse; ] 12 Information...; 1 Add point...; 13 Append data...; "
         "14 Replace data...; 15 Save as...; 16 Compute normals; 17 Set to gray; "
         "28 Revert {Reload the source file}; "},
        {ItemPoint, false, false, "3 Edit point...; 2 Delete point; "},
        {ItemImage, false, false,
         "32 Assume pose {Set caver camera to wherever this picture was taken}; "
         "33 Select seen {Select model points seen by this camera}; "
         "34 Recolor seen {Set model color from this camera}; "
         "35 Delete invisible {Delete points not seen by this camera}; "
         "36 Set invisible to gray {Set points not seen by this camera to gray}; "
         "31 Information... {Show information on this NVM camera}; "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flatten(treeMenuEntries(c.kind, c.images, c.editing)), c.menu) << c.kind;
    // While editing, "Stop editing" (30) takes the place of "Edit with mouse" (29) at the end of
    // the Transform submenu.
    const std::string editing = flatten(treeMenuEntries(ItemModel, false, true));
    EXPECT_NE(editing.find("19 Reset; 30 Stop editing; ] "), std::string::npos) << editing;
    EXPECT_EQ(editing.find("Edit with mouse"), std::string::npos);
}

TEST(TreeMenus, CommandTextOfEveryId) {
    // a = 3, master model 2, model 3's file "dir/cave.off".
    const std::vector<std::pair<int, Texts>> cases = {
        {1, {}},
        {2, {}},
        {3, {}},
        {4, {"model 3 display none\n"}},
        {5, {"model 3 display points\n"}},
        {6, {"model 3 display faces\n"}},
        {7, {"model 3 display edges\n"}},
        {8, {"model 3 selection fit-plane\n"}},
        {9, {}},
        {10, {"model 3 selection reset\n"}},
        {11, {"model 3 selection delete\n"}},
        {12, {"model 3 info\n"}},
        {13, {}},
        {14, {}},
        {15, {}},
        {16, {"model 3 compute-normals\n"}},
        {17, {"model 3 recolor 192 192 192 255\n"}},
        {18, {}},
        {19, {"model 3 transform matrix x 1 0 0 0 y 0 1 0 0 z 0 0 1 0\n"}},
        {20, {"model 3 transform to 2\n"}},
        {21, {}},
        {22, {}},
        {23, {"model 0 nvm camera order-by name\n"}},
        {24, {"model 0 nvm camera order-by index\n"}},
        {25, {"model 0 nvm camera order-by seen\n"}},
        {26, {"model 0 nvm camera order-by depth\n"}},
        {27, {"model 0 nvm camera order-by distance\n"}},
        {28, {"model 3 load from dir/cave.off\n"}},
        {29, {}},
        {30, {}},
        {31, {"model 0 nvm camera 3 diag info\n"}},
        {32, {"model 0 nvm camera 3 see\n", "view switch caver\n"}},
        {33, {"model 0 nvm camera 3 reproject mark-projectable\n"}},
        {34, {"model 0 nvm camera 3 reproject recolor-projectable\n"}},
        {35, {"model 0 nvm camera 3 reproject delete-unprojectable\n"}},
        {36, {"model 0 nvm camera 3 reproject gray-unprojectable\n"}},
        {0, {}},
        {37, {}},
        {-1, {}},
    };
    // Ids that open a dialog or change only tree state give no text, as do ids outside 1 to 36.
    // Model ids name the item's model 3, image ids camera 3 of model 0; 20 names the master 2, 28
    // reloads the given file name, and 32 alone gives two commands.
    for (const auto& [id, texts] : cases)
        EXPECT_EQ(treeCommandTexts(id, 3, 2, "dir/cave.off"), texts) << "id " << id;
}

TEST(TreeMenus, ActivationOfEachKind) {
    // The fields in order: kind, point name, index (the model for points and models, the camera
    // for images) and the image's file name.
    TreeItemRef point{ItemPoint, "P1", 2, ""};
    // A point is looked at and the caver view chosen; an image becomes the active camera of model
    // 0's reconstruction with the nvmcam view; other kinds give nothing.
    EXPECT_EQ(activationTexts(point), (Texts{"model 2 point P1 see\n", "view switch caver\n"}));
    TreeItemRef image{ItemImage, "", 7, "a.jpg"};
    EXPECT_EQ(activationTexts(image),
              (Texts{"model 0 nvm camera 7 set-active\n", "view switch nvmcam\n"}));
    EXPECT_TRUE(activationTexts(TreeItemRef{ItemModel, "", 0, ""}).empty());
    EXPECT_TRUE(activationTexts(TreeItemRef{}).empty());
}

// Three copies of the tetrahedron as models 0 to 2, plus the tree state that runTreeMenuCommand
// reads and changes.
class TreeCommands : public ::testing::Test {
protected:
    ScratchDir dir;
    EngineFixture f;
    TreeState state;

    void SetUp() override {
        const std::string path = dir.write("tetra.off", kTetra);
        // Each "model load from" without a number adds a new model.
        for (int i = 0; i < 3; ++i) f.run("model load from " + path);
        ASSERT_EQ(f.engine.models.size(), 3u);
    }
    velModel& model(size_t i) { return *f.engine.models[i]; }
    TreeItemRef modelItem(int i) { return {ItemModel, "", i, ""}; }
    TreeItemRef pointItem(int i, const std::string& name) { return {ItemPoint, name, i, ""}; }
    // Every call shares state, so a master or edited model set by one call is seen by the next.
    TreeOutcome menu(int id, const TreeItemRef& item) {
        return runTreeMenuCommand(f.engine, state, id, item);
    }
};

TEST_F(TreeCommands, ModelCommandsRunAsEchoedCommandText) {
    TreeOutcome out = menu(TreeDisplayPoints, modelItem(1));
    // rfind at position 0 checks a prefix: the log's "Executing:" line first, then the console's
    // echo ending in CRLF.
    EXPECT_EQ(out.output.rfind("Executing: model 1 display points\nmodel 1 display points\r\n", 0),
              0u)
        << out.output;
    EXPECT_TRUE(model(1).flags & ShowPoints);
    // A display change asks for no resync of either list.
    EXPECT_FALSE(out.resyncModels || out.resyncImages);

    menu(TreeSetGray, modelItem(2));
    // "Set to gray" recolors through its command: red is 192 on the last vertex.
    EXPECT_EQ(model(2).vertices[3].r, 192);

    model(1).affineMatrix[12] = 5;
    // Reset writes the identity: element 12, the x translation, back to 0 and element 5, the y
    // scale, at 1.
    menu(TreeResetTransform, modelItem(1));
    EXPECT_EQ(model(1).affineMatrix[12], 0.0f);
    EXPECT_EQ(model(1).affineMatrix[5], 1.0f);
}

TEST_F(TreeCommands, InformationGoesToItsBrowser) {
    TreeOutcome out = menu(TreeModelInfo, modelItem(0));
    // Asserted first because STREQ below reads the title as a C string.
    ASSERT_NE(out.browserTitle, nullptr);
    EXPECT_STREQ(out.browserTitle, "Model information");
    EXPECT_NE(out.output.find("Vert count 4, face count 4"), std::string::npos) << out.output;
}

TEST_F(TreeCommands, MasterAndEditedModel) {
    TreeOutcome out = menu(TreeSetMaster, modelItem(2));
    // Set as master runs no command; it changes the tree state and asks for the model list to be
    // rebuilt.
    EXPECT_EQ(state.masterModel, 2);
    EXPECT_TRUE(out.resyncModels);
    out = menu(TreeTransformToMaster, modelItem(1));
    // Transform to master takes the master from the state, here 2.
    EXPECT_EQ(out.output.rfind("Executing: model 1 transform to 2\n", 0), 0u) << out.output;

    menu(TreeEditWithMouse, modelItem(1));
    EXPECT_EQ(state.editedModel, 1);
    const std::string name(model(1).displayName);
    // Only the edited model's label gains " (editing)"; all three models come from one file and
    // share one display name.
    EXPECT_EQ(modelItemLabel(f.engine, 1, state.editedModel), name + " (editing)");
    EXPECT_EQ(modelItemLabel(f.engine, 0, state.editedModel), name);
    out = menu(TreeStopEditing, modelItem(1));
    // Stop editing sets the edited model back to -1.
    EXPECT_EQ(state.editedModel, -1);
    EXPECT_TRUE(out.resyncModels);
}

TEST_F(TreeCommands, TransformToAMasterThatIsGoneUsesModelZero) {
    // Master 7 lies past the three models.
    state.masterModel = 7;
    TreeOutcome out = menu(TreeTransformToMaster, modelItem(1));
    // The state itself is corrected to 0 before the command is built.
    EXPECT_EQ(state.masterModel, 0);
    EXPECT_EQ(out.output.rfind("Executing: model 1 transform to 0\n", 0), 0u) << out.output;
}

TEST_F(TreeCommands, RevertReloadsTheSourceFileAndResyncs) {
    // A change to the model that only a reload undoes.
    model(1).vertices[0].x = 9;
    TreeOutcome out = menu(TreeRevert, modelItem(1));
    EXPECT_EQ(out.output.rfind("Executing: model 1 load from " + model(1).fileName + "\n", 0), 0u)
        << out.output;
    // Back to the file's first vertex, 0 0 0.
    EXPECT_EQ(model(1).vertices[0].x, 0.0f);
    // A reload asks for both lists to be rebuilt.
    EXPECT_TRUE(out.resyncModels && out.resyncImages);
}

TEST_F(TreeCommands, DialogIdsAskForTheirDialogAndRunNothing) {
    // Each of these ids only names its dialog; no command runs.
    const std::pair<int, TreeDialog> cases[] = {
        {TreeSaveSelection, TreeDialog::SaveSelection},
        {TreeAppendData, TreeDialog::AppendData},
        {TreeReplaceData, TreeDialog::ReplaceData},
        {TreeSaveModel, TreeDialog::SaveModel},
        {TreeMatrix, TreeDialog::Matrix},
        {TreeAddPoint, TreeDialog::AddPoint},
    };
    for (const auto& [id, dialog] : cases) {
        TreeOutcome out = menu(id, modelItem(0));
        EXPECT_EQ(out.dialog, dialog) << id;
        EXPECT_EQ(out.output, "") << id;
        EXPECT_FALSE(out.resyncModels || out.resyncImages) << id;
    }
    // Edit point needs a point that exists, so one is added first.
    setSavedPoint(model(0), "a", 1, 2, 3);
    EXPECT_EQ(menu(TreeEditPoint, pointItem(0, "a")).dialog, TreeDialog::EditPoint);
}

TEST_F(TreeCommands, IdsOutsideTheItemsMenuDoNothing) {
    setSavedPoint(model(0), "a", 1, 2, 3);
    // Each id comes with an item of the wrong kind, an empty item, or is an id no menu has; unlike
    // out-of-date items these ask for no model resync.
    const std::pair<int, TreeItemRef> cases[] = {
        {TreeDisplayNone, pointItem(0, "a")},
        {TreeAssumePose, modelItem(0)},
        {TreeSetMaster, TreeItemRef{}},
        {TreeOrderName, modelItem(0)},
        {99, modelItem(0)},
        {0, modelItem(0)},
    };
    for (const auto& [id, item] : cases) {
        TreeOutcome out = menu(id, item);
        EXPECT_EQ(out.output, "") << id;
        EXPECT_EQ(out.dialog, TreeDialog::None) << id;
        EXPECT_FALSE(out.resyncModels) << id;
    }
    // Even Set as master with an empty item left the master at 0.
    EXPECT_EQ(state.masterModel, 0);
}

TEST_F(TreeCommands, OrderCommandsWithoutReconstructionReportThroughTheOutput) {
    // The empty item stands for the category; model 0 has no reconstruction, yet the order command
    // still runs and the image list is asked to be rebuilt.
    TreeOutcome out = menu(TreeOrderName, TreeItemRef{});
    EXPECT_EQ(out.output.rfind("Executing: model 0 nvm camera order-by name\n", 0), 0u)
        << out.output;
    EXPECT_TRUE(out.resyncImages);
    out = menu(TreeResync, TreeItemRef{});
    EXPECT_TRUE(out.resyncModels && out.resyncImages);
    // With no reconstruction there are no image rows.
    EXPECT_TRUE(treeImageRows(f.engine).empty());
}

TEST_F(TreeCommands, OutOfDateItemsOnlyAskForAResync) {
    setSavedPoint(model(0), "a", 1, 2, 3);
    f.run("model 0 point a delete");  // a script removed it after the last resync
    // Each item no longer matches the engine: a point deleted since, models 5 and -1 outside 0 to
    // 2, an image whose file is unknown and a negative camera index.
    const std::pair<int, TreeItemRef> cases[] = {
        {TreeDeletePoint, pointItem(0, "a")},
        {TreeEditPoint, pointItem(0, "a")},
        {TreeDisplayNone, modelItem(5)},
        {TreeSetMaster, modelItem(5)},
        {TreeMatrix, modelItem(-1)},
        {TreeAssumePose, TreeItemRef{ItemImage, "", 0, "gone.jpg"}},
        {TreeImageInfo, TreeItemRef{ItemImage, "", -4, ""}},
    };
    for (const auto& [id, item] : cases) {
        TreeOutcome out = menu(id, item);
        EXPECT_EQ(out.output, "") << id;
        EXPECT_EQ(out.dialog, TreeDialog::None) << id;
        // Nothing runs and no dialog opens; only a rebuild of both lists is asked.
        EXPECT_TRUE(out.resyncModels && out.resyncImages) << id;
    }
    EXPECT_EQ(state.masterModel, 0);
}

TEST_F(TreeCommands, AddEditAndDeletePoints) {
    EXPECT_TRUE(addTreePoint(f.engine, 1, "st1", {1, 2, 3}));
    EXPECT_TRUE(addTreePoint(f.engine, 1, "st1", {4, 5, 6}));  // same name overwrites
    ASSERT_EQ(model(1).savedPoints.size(), 1u);
    EXPECT_EQ(model(1).savedPoints.at("st1").x, 4.0f);
    // The empty name and one with a blank are refused, and model 3 does not exist.
    EXPECT_FALSE(addTreePoint(f.engine, 1, "", {0, 0, 0}));
    EXPECT_FALSE(addTreePoint(f.engine, 1, "two words", {0, 0, 0}));
    EXPECT_FALSE(addTreePoint(f.engine, 3, "x", {0, 0, 0}));

    // Renaming removes st1 and stores st2 with the new values.
    EXPECT_TRUE(editTreePoint(f.engine, 1, "st1", "st2", {7, 8, 9}));
    EXPECT_EQ(model(1).savedPoints.count("st1"), 0u);
    EXPECT_EQ(model(1).savedPoints.at("st2").z, 9.0f);
    // Fails because st1 is gone; the next two fail on an empty new name and one holding a tab,
    // leaving one point.
    EXPECT_FALSE(editTreePoint(f.engine, 1, "st1", "st3", {0, 0, 0}));
    EXPECT_FALSE(editTreePoint(f.engine, 1, "st2", "", {0, 0, 0}));
    EXPECT_FALSE(editTreePoint(f.engine, 1, "st2", "a\tb", {0, 0, 0}));
    EXPECT_EQ(model(1).savedPoints.size(), 1u);
    // An accented name goes through the command line whole.
    ASSERT_TRUE(addTreePoint(f.engine, 1, "\xC3\xA9tage", {1, 1, 1}));
    EXPECT_EQ(model(1).savedPoints.count("\xC3\xA9tage"), 1u);
    // The accented name deletes by the same bytes it was added with.
    EXPECT_TRUE(deleteTreePoint(f.engine, 1, "\xC3\xA9tage"));

    // The menu's delete asks for both lists to be rebuilt; a second direct delete of st2 then
    // fails.
    TreeOutcome out = menu(TreeDeletePoint, pointItem(1, "st2"));
    EXPECT_TRUE(model(1).savedPoints.empty());
    EXPECT_TRUE(out.resyncModels && out.resyncImages);
    EXPECT_FALSE(deleteTreePoint(f.engine, 1, "st2"));
}

TEST(TreePointNames, OneWordOnlyBecauseCommandsNamePointsByAWord) {
    // The good names include dots, dashes, slashes, underscores and UTF-8 bytes.
    for (const char* good : {"a", "st1", "P.12", "dowcave.dow1.26", "A-3/b_2", "\xC3\xA9tage"})
        EXPECT_TRUE(pointNameUsable(good)) << good;
    // Blanks end a word, control characters are editing keys, and "?" asks for help.
    for (const char* bad : {"", " ", "a b", "a\tb", "end ", "x\n", "what?", "a\x7f"})
        EXPECT_FALSE(pointNameUsable(bad)) << bad;
    // The length bound: 200 bytes pass, 201 fail.
    EXPECT_TRUE(pointNameUsable(std::string(200, 'n')));
    EXPECT_FALSE(pointNameUsable(std::string(201, 'n')));  // a command line holds 1022
}

// The log's "Executing: " lines since the last restart, in order.
void restartLog() {
    // Clears the held lines and sets log level 1; the Executing lines checked afterwards are those
    // held since.
    resetLog();
    setLogLevel(1);
}

// Keeps the held lines that start with "Executing: " and strips those 11 characters.
Texts executedLines() {
    Texts lines;
    for (uint32_t i = 0; i < heldLines(); ++i) {
        const std::string line = heldLine(i);
        if (line.rfind("Executing: ", 0) == 0) lines.push_back(line.substr(11));
    }
    return lines;
}

TEST_F(TreeCommands, DialogEditsRunAsCommands) {
    restartLog();
    // Values are written without trailing zeros: "1.5 2 -3.25".
    ASSERT_TRUE(addTreePoint(f.engine, 1, "st1", {1.5, 2, -3.25}));
    // A rename becomes two commands, a delete of the old name then a set of the new one; 1e-7 is
    // written as 0.0000001.
    ASSERT_TRUE(editTreePoint(f.engine, 1, "st1", "st2", {0.1, 1e-7, 5000000.75}));
    // Keeping the name gives a single set-to and no delete.
    ASSERT_TRUE(editTreePoint(f.engine, 1, "st2", "st2", {4, 5, 6}));
    // Column-major: row x is elements 0, 4, 8 and 12, giving "x 0 0 1 2.5"; row y is "0 1 0
    // -0.125" and row z "-1 0 0 3".
    const double working[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2.5, -0.125, 3, 1};
    ASSERT_TRUE(applyTreeMatrix(f.engine, 0, working, false));
    const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1};
    // Composed, the 0.5 x shift follows the current placement: 2.5 + 0.5 = 3 at the end of row x.
    ASSERT_TRUE(applyTreeMatrix(f.engine, 0, shift, true));
    menu(TreeDeletePoint, pointItem(1, "st2"));
    const Texts want = {
        "model 1 point st1 set-to 1.5 2 -3.25",
        "model 1 point st1 delete",
        "model 1 point st2 set-to 0.1 0.0000001 5000000.75",
        "model 1 point st2 set-to 4 5 6",
        "model 0 transform matrix x 0 0 1 2.5 y 0 1 0 -0.125 z -1 0 0 3",
        "model 0 transform matrix x 0 0 1 3 y 0 1 0 -0.125 z -1 0 0 3",
        "model 1 point st2 delete",
    };
    // Exactly these seven lines in this order, the menu's delete included.
    EXPECT_EQ(executedLines(), want);
    EXPECT_TRUE(model(1).savedPoints.empty());
    EXPECT_EQ(model(0).affineMatrix[12], 3.0f);
}

TEST_F(TreeCommands, APointNoCommandCanNameIsStillDeleted) {
    // Station names from survey files may hold what no command can carry.
    setSavedPoint(model(0), "what?", 1, 2, 3);
    // The menu removes the point although no command can name it, and asks for a resync.
    TreeOutcome out = menu(TreeDeletePoint, pointItem(0, "what?"));
    EXPECT_TRUE(model(0).savedPoints.empty());
    EXPECT_TRUE(out.resyncModels);
}

TEST_F(TreeCommands, MenuCommandsThatDoNothingSayWhy) {
    TreeOutcome out = menu(TreeFitPlane, modelItem(1));
    // The command runs, and the status line says why nothing changed.
    EXPECT_NE(out.output.find("Executing: model 1 selection fit-plane"), std::string::npos);
    EXPECT_STREQ(f.engine.statusText, "Fit plane: no point of model 1 is selected");

    for (const char* name : {"a", "b", "c"}) setSavedPoint(model(0), name, 1, 2, 3);
    for (const char* name : {"a", "b", "z"}) setSavedPoint(model(2), name, 1, 2, 3);
    state.masterModel = 0;
    // Model 2 shares a and b with master 0 but not c or z: 2 names where 3 are needed.
    out = menu(TreeTransformToMaster, modelItem(2));
    EXPECT_NE(out.output.find("Executing: model 2 transform to 0"), std::string::npos);
    EXPECT_STREQ(f.engine.statusText,
                 "Transform to master: model 2 shares 2 point names with master model 0, 3 are "
                 "needed");
}

TEST_F(TreeCommands, MatrixReplacesOrComposes) {
    // The column-major identity.
    float working[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    working[13] = 2;               // row y, column 3: the y translation
    model(0).affineMatrix[0] = 3;  // current: scale x by 3
    // Composed, the edit follows the current transform: the x scale 3 stays, and the y shift 2 is
    // unscaled because the scale is on x only.
    ASSERT_TRUE(applyTreeMatrix(f.engine, 0, working, true));
    EXPECT_EQ(model(0).affineMatrix[0], 3.0f);  // the scale stays, the shift follows it
    EXPECT_EQ(model(0).affineMatrix[13], 2.0f);
    // Not composed, the matrix replaces the current one byte for byte.
    ASSERT_TRUE(applyTreeMatrix(f.engine, 0, working, false));
    EXPECT_EQ(std::memcmp(model(0).affineMatrix, working, sizeof working), 0);
    // Model 4 does not exist.
    EXPECT_FALSE(applyTreeMatrix(f.engine, 4, working, false));

    // Composing applies the edit after the current transform: a shift then a scale.
    float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    ASSERT_TRUE(applyTreeMatrix(f.engine, 0, scale, true));
    // The current matrix now holds the y shift 2, which the scale applied after it doubles to 4.
    EXPECT_EQ(model(0).affineMatrix[13], 4.0f);
}

TEST_F(TreeCommands, SelectionInformationOfModelsAndPoints) {
    describeTreeItem(f.engine, modelItem(2));
    // A model's status gives its point and triangle counts.
    EXPECT_STREQ(f.engine.statusText, "Model 2: 4 points, 4 triangles");

    setSavedPoint(model(1), "p", 1, 2, 3);
    // An x translation of 10, so real x is 1 + 10 = 11.
    model(1).affineMatrix[12] = 10;
    f.engine.redraw = 0;
    describeTreeItem(f.engine, pointItem(1, "p"));
    EXPECT_STREQ(f.engine.statusText, "Point p: model (1.00 2.00 3.00), real (11.00 2.00 3.00)");
    // Describing a point also sets the model's marker at the point's model coordinates and asks
    // for a redraw.
    EXPECT_TRUE(model(1).markerPoint.valid);
    EXPECT_EQ(model(1).markerPoint.y, 2.0f);
    EXPECT_EQ(f.engine.redraw, 1);

    // Cleared so that a status write by any call below would show.
    f.engine.statusText[0] = 0;
    describeTreeItem(f.engine, pointItem(1, "gone"));
    describeTreeItem(f.engine, modelItem(3));
    describeTreeItem(f.engine, TreeItemRef{ItemImage, "", 0, "x.jpg"});
    describeTreeItem(f.engine, TreeItemRef{});
    // A missing point, model 3, an image without a reconstruction and an empty item all leave the
    // status alone.
    EXPECT_STREQ(f.engine.statusText, "");
}

TEST_F(TreeCommands, ActivatingAPointLooksAtItInTheCaverView) {
    setSavedPoint(model(2), "p", 0, 0, 0);
    // Started from plan so that the switch shows; a missing point later leaves the view as it was.
    f.renderer.viewMode = ViewPlan;
    activateTreeItem(f.engine, pointItem(2, "p"));
    EXPECT_EQ(f.renderer.viewMode, ViewCaver);
    f.renderer.viewMode = ViewPlan;
    activateTreeItem(f.engine, pointItem(2, "gone"));
    EXPECT_EQ(f.renderer.viewMode, ViewPlan);
}

// Model 0 with a hand-made reconstruction of three cameras, listed in the order 2, 0, 1.
class TreeImages : public TreeCommands {
protected:
    // Camera 0 is c.jpg, 1 is a.jpg and 2 is b.jpg; the listing order puts camera 2 first.
    void SetUp() override {
        TreeCommands::SetUp();
        attach({"c.jpg", "a.jpg", "b.jpg"});
        nvm().cameraOrder = {2, 0, 1};
        nvm().cameras[2].seenCount = 5;
        nvm().cameras[0].projCount = 17;
        nvm().cameras[0].depthKey = 2.3f;
    }
    // Builds a reconstruction owned by model 0, replacing any earlier one: camera i gets index i
    // and the i-th name, the order starts as 0, 1, 2, ..., and count matches the camera list.
    void attach(const std::vector<std::string>& names) {
        auto data = std::make_unique<NvmData>(&model(0), &f.renderer);
        for (size_t i = 0; i < names.size(); ++i) {
            NvmCamera camera;
            camera.owner = data.get();
            camera.index = static_cast<unsigned>(i);
            camera.fileName = names[i];
            data->cameras.push_back(camera);
            data->cameraOrder.push_back(static_cast<unsigned>(i));
        }
        data->count = static_cast<unsigned>(names.size());
        model(0).nvm = std::move(data);
    }
    // Valid only while model 0 holds a reconstruction.
    NvmData& nvm() { return *model(0).nvm; }
    // The reference keeps the camera's file name, by which a later check tells a replaced camera
    // from the same one.
    TreeItemRef imageItem(int index) {
        return {ItemImage, "", index, nvm().cameras[static_cast<size_t>(index)].fileName};
    }
};

TEST_F(TreeImages, RowsFollowTheCameraOrderWithSeenCounts) {
    const std::vector<TreeImageRow> rows = treeImageRows(f.engine);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].index, 2);
    // Camera 2's row carries its seen count of 5; cameras 0 and 1, whose seen count was never set,
    // show the bare file name.
    EXPECT_EQ(rows[0].label, "b.jpg (5)");
    EXPECT_EQ(rows[1].label, "c.jpg");
    EXPECT_EQ(rows[2].label, "a.jpg");
    EXPECT_EQ(rows[2].fileName, "a.jpg");

    nvm().cameraOrder = {1, 7, 0};  // an order entry past the cameras is not trusted
    // Entry 7 names no camera and is skipped, leaving two rows.
    EXPECT_EQ(treeImageRows(f.engine).size(), 2u);
    model(0).nvm.reset();
    // Without a reconstruction there are no rows.
    EXPECT_TRUE(treeImageRows(f.engine).empty());
}

TEST_F(TreeImages, SelectingAnImageDescribesIt) {
    describeTreeItem(f.engine, imageItem(0));
    // Taken from camera 0: projCount 17 and depthKey 2.3.
    EXPECT_STREQ(f.engine.statusText, "Image c.jpg: 17 sparse points seen, depth 2.3");
}

TEST_F(TreeImages, ImageCommandsNameTheCamerasIndex) {
    // Image commands carry the camera's own index, not its row in the listing.
    TreeOutcome out = menu(TreeGrayInvisible, imageItem(2));
    EXPECT_EQ(out.output.rfind("Executing: model 0 nvm camera 2 reproject gray-unprojectable\n", 0),
              0u)
        << out.output;
    out = menu(TreeImageInfo, imageItem(1));
    EXPECT_STREQ(out.browserTitle, "NVM Camera Information");
    EXPECT_EQ(out.output.rfind("Executing: model 0 nvm camera 1 diag info\n", 0), 0u) << out.output;
}

TEST_F(TreeImages, ItemsOfAReplacedReconstructionAreOutOfDate) {
    const TreeItemRef old = imageItem(1);
    EXPECT_TRUE(treeItemCurrent(f.engine, old));
    attach({"x.jpg", "y.jpg"});  // a new NVM: index 1 exists but is another photograph
    // The item's file name a.jpg no longer matches camera 1's y.jpg.
    EXPECT_FALSE(treeItemCurrent(f.engine, old));
    // Cleared so that a write by describe would show.
    f.engine.statusText[0] = 0;
    describeTreeItem(f.engine, old);
    EXPECT_STREQ(f.engine.statusText, "");
    TreeOutcome out = menu(TreeAssumePose, old);
    EXPECT_EQ(out.output, "");
    // Only a rebuild of the image list is asked; nothing runs.
    EXPECT_TRUE(out.resyncImages);
    attach({"x.jpg"});
    EXPECT_FALSE(treeItemCurrent(f.engine, TreeItemRef{ItemImage, "", 1, "y.jpg"}));  // list shrank
}

// The dialogs at real-world coordinates: a tetrahedron a few metres across at
// (east, 100, north), far away or at the origin.
std::string tetraNear(double east, double north) {
    char text[400];
    // Four vertices written with %.6f: (east, 100, north), one metre further east, one metre
    // higher, one metre further north.
    std::snprintf(text, sizeof text,
                  "OFF\n4 4 0\n%.6f 100 %.6f\n%.6f 100 %.6f\n%.6f 101 %.6f\n%.6f 100 %.6f\n"
                  "3 0 1 2\n3 0 1 3\n3 0 2 3\n3 1 2 3\n",
                  east, north, east + 1, north, east, north, east, north + 1);
    return text;
}

// Returns the first line starting with start, or an empty string; getline drops the '\n' but keeps
// the '\r' of a CRLF line, which the sscanf below never reaches.
std::string projectLine(const std::string& path, const std::string& start) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0) return line;
    return {};
}

struct PlaceCase {
    double east, north;
    TreeRealPoint typed;
    const char* status;  // the status line of the point once added
};
// One tetrahedron far from the origin with a point typed to six decimals, one near it; with no
// transform, model and real coordinates agree in each status line.
const PlaceCase kPlaces[] = {
    {500000,
     5000000,
     {500000.123456, 100, 5000000.654321},
     "Point p: model (500000.12 100.00 5000000.65), real (500000.12 100.00 5000000.65)"},
    {0, 0, {12.345678, -3.5, 7.25}, "Point p: model (12.35 -3.50 7.25), real (12.35 -3.50 7.25)"},
};

TEST(TreeDialogsAtRealCoordinates, PointsAreShownAndTakenReal) {
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.east);
        ScratchDir dir;
        EngineFixture f;
        // "model 0 load from" in an empty program creates model 0.
        f.run("model 0 load from " + dir.write("t.off", tetraNear(c.east, c.north)));
        ASSERT_EQ(f.engine.models.size(), 1u);
        const velModel& m = *f.engine.models[0];
        ASSERT_TRUE(addTreePoint(f.engine, 0, "p", c.typed));
        TreeRealPoint back{};
        // With false, treePointValues gives the named point; with true and an empty name it gives
        // the marker instead, as below.
        ASSERT_TRUE(treePointValues(f.engine, 0, "p", false, back));
        // Real values come back within a millimetre even 5000 km from the origin.
        EXPECT_NEAR(back.x, c.typed.x, 1e-3);
        EXPECT_NEAR(back.y, c.typed.y, 1e-3);
        EXPECT_NEAR(back.z, c.typed.z, 1e-3);
        if (c.east == 0) {  // near the origin: the floats the dialog always stored
            // Near the origin the stored float is the typed value rounded to float, and it comes
            // back exactly, widened to double.
            EXPECT_EQ(m.savedPoints.at("p").x, float(c.typed.x));
            EXPECT_EQ(back.x, double(float(c.typed.x)));
        }

        // Describing the point sets the marker that Add point... opens at.
        describeTreeItem(f.engine, TreeItemRef{ItemPoint, "p", 0, ""});
        EXPECT_STREQ(f.engine.statusText, c.status);
        TreeRealPoint marker{};  // Add point... opens at the marker the selection set
        ASSERT_TRUE(treePointValues(f.engine, 0, "", true, marker));
        EXPECT_EQ(marker.z, back.z);

        const std::string project = dir.file("project.txt");
        // The saved point line carries real coordinates.
        ASSERT_TRUE(f.engine.saveProject(project.c_str()));
        double saved[3] = {0, 0, 0};
        ASSERT_EQ(
            std::sscanf(projectLine(project, "model 0 point p ").c_str(),
                        "model 0 point p set-to %lf %lf %lf", &saved[0], &saved[1], &saved[2]),
            3);
        EXPECT_NEAR(saved[0], c.typed.x, 1e-3);
        EXPECT_NEAR(saved[2], c.typed.z, 1e-3);

        // Activating it stands three metres before it, looking along +x.
        f.run("camera set 0 0 0 0 0");
        // The camera starts at the origin with both angles 0; toReal adds the renderer's origin
        // back to its position.
        activateTreeItem(f.engine, TreeItemRef{ItemPoint, "p", 0, ""});
        EXPECT_NEAR(toReal(f.renderer.x, f.renderer.origin.x), c.typed.x - 3, 1e-3);
        EXPECT_NEAR(toReal(f.renderer.z, f.renderer.origin.z), c.typed.z, 1e-3);

        const TreeRealPoint moved{c.typed.x + 0.001, c.typed.y, c.typed.z - 0.001};
        // A rename with a millimetre move in x and z; afterwards p is gone, and model 1 does not
        // exist.
        ASSERT_TRUE(editTreePoint(f.engine, 0, "p", "q", moved));
        ASSERT_TRUE(treePointValues(f.engine, 0, "q", false, back));
        EXPECT_NEAR(back.x, moved.x, 1e-4);
        EXPECT_NEAR(back.z, moved.z, 1e-4);
        EXPECT_FALSE(treePointValues(f.engine, 0, "p", false, back));
        EXPECT_FALSE(treePointValues(f.engine, 1, "", true, back));
    }
}

TEST(TreeDialogsAtRealCoordinates, MatrixTranslationsAreShownAndTakenReal) {
    struct Case {
        double east, north;
        const char* rows;       // typed in the console first
        double translation[3];  // its real translation column
    };
    // Far away, the typed rows turn the model and shift it by millions of metres; near the origin,
    // by small amounts.
    const Case cases[] = {
        {500000, 5000000, "x 0 0 1 -4500000 y 0 1 0 0 z -1 0 0 5500000", {-4500000, 0, 5500000}},
        {0, 0, "x 0 0 1 2.5 y 0 1 0 -1.25 z -1 0 0 0.375", {2.5, -1.25, 0.375}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.east);
        ScratchDir dir;
        EngineFixture f;
        const std::string file = dir.write("t.off", tetraNear(c.east, c.north));
        // Both models come from one file.
        f.run("model 0 load from " + file);
        f.run("model 1 load from " + file);
        ASSERT_EQ(f.engine.models.size(), 2u);
        const velModel& m = *f.engine.models[0];
        f.run(std::string("model 0 transform matrix ") + c.rows);
        double shown[16];
        ASSERT_TRUE(treeMatrixValues(f.engine, 0, shown));
        // The dialog shows the real translation in elements 12 to 14, within 1e-6.
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(shown[12 + r], c.translation[r], 1e-6) << r;
        EXPECT_EQ(shown[2], -1.0);  // row z, column x
        EXPECT_EQ(shown[15], 1.0);

        // OK on the values as shown moves nothing, and gives what the console gives.
        float before[16];
        std::memcpy(before, m.affineMatrix, sizeof before);
        // OK without composing on the shown values leaves model 0's floats bit for bit and gives
        // model 1 the same floats.
        ASSERT_TRUE(applyTreeMatrix(f.engine, 0, shown, false));
        EXPECT_EQ(std::memcmp(m.affineMatrix, before, sizeof before), 0);
        ASSERT_TRUE(applyTreeMatrix(f.engine, 1, shown, false));
        EXPECT_EQ(std::memcmp(f.engine.models[1]->affineMatrix, before, sizeof before), 0);

        // A millimetre typed into the translation is a millimetre in `model info`.
        shown[12] += 0.001;
        ASSERT_TRUE(applyTreeMatrix(f.engine, 0, shown, false));
        char want[64];
        // Printed with %.6f, as the info line prints the matrix.
        std::snprintf(want, sizeof want, "x 0.000000 0.000000 1.000000 %.6f y", shown[12]);
        const std::string info = f.run("model 0 info");
        EXPECT_NE(info.find(want), std::string::npos) << info << want;

        // Composed, a real shift follows the placement in real coordinates.
        double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25, -0.5, 0.125, 1};
        ASSERT_TRUE(applyTreeMatrix(f.engine, 0, shift, true));
        double after[16];
        ASSERT_TRUE(treeMatrixValues(f.engine, 0, after));
        // Each real translation moves by the shift, +0.001 + 0.25 in x, -0.5 in y and +0.125 in z,
        // while the rotation stays.
        EXPECT_NEAR(after[12], c.translation[0] + 0.001 + 0.25, 1e-6);
        EXPECT_NEAR(after[13], c.translation[1] - 0.5, 1e-6);
        EXPECT_NEAR(after[14], c.translation[2] + 0.125, 1e-6);
        EXPECT_EQ(after[2], -1.0);
        // Model 2 does not exist.
        EXPECT_FALSE(treeMatrixValues(f.engine, 2, after));
    }
}

TEST_F(TreeCommands, NearTheOriginComposingGivesTheFloatsItAlwaysGave) {
    // current placement, typed matrix: each column-major; the product of the float
    // matrices is what the dialog stored before it took real values.
    const float c3 = 0.9553365f, s3 = 0.2955202f;  // a turn of 0.3 rad
    struct Case {
        float current[16];
        float typed[16];
    };
    const Case cases[] = {
        {{c3, 0, -s3, 0, 0, 1, 0, 0, s3, 0, c3, 0, 0.1f, 1.0f / 3, -7.77f, 1},
         {1.0f / 3, 0, 0, 0, 0, 0.7f, 0.2f, 0, 0, -0.2f, 0.7f, 0, 12.345678f, -0.001f, 3.3f, 1}},
        {{2.5f, 0.1f, 0, 0, -0.1f, 2.5f, 0, 0, 0, 0, 2.5f, 0, -1e4f, 2e4f, 0.5f, 1},
         {c3, s3, 0, 0, -s3, c3, 0, 0, 0, 0, 1, 0, 31000.25f, -0.3f, 0.7f, 1}},
        // Beyond the float range the product is an infinity, as it always was, not a NaN.
        {{3e38f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        float want[16];
        std::memcpy(want, c.current, sizeof want);
        // want now holds current composed with typed by the float routine.
        multiplyMatrix(want, c.typed);
        std::memcpy(model(0).affineMatrix, c.current, sizeof want);
        ASSERT_TRUE(applyTreeMatrix(f.engine, 0, c.typed, true));
        // memcmp demands identical bits, signed zeros and infinities included.
        EXPECT_EQ(std::memcmp(model(0).affineMatrix, want, sizeof want), 0) << c.typed[12];
    }
}

}  // namespace
