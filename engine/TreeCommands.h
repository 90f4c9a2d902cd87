#pragma once
// What the model and image tree does, free of the toolkit so that it runs headless: the
// context menu of each item kind, the command texts a menu choice composes, the model
// calls made directly (points, matrix, master and edited model), the status line of a
// selected item and the commands of an activated one. wxVelmo_Tree is a thin shell that
// builds menus and dialogs from these.
//
// Items are only refreshed by a resync, so an item may name a model, point or camera
// that has changed since. Every entry point checks the item against the Engine first
// (treeItemCurrent) and does nothing but ask for a resync when it is out of date.
#include <string>
#include <vector>

#include "model/ModelTypes.h"

class Engine;
class velModel;

enum ItemKind { ItemCategory = 0, ItemModel = 1, ItemPoint = 2, ItemImage = 3 };

// Context-menu ids; the command text of each is in the table of TreeCommands.cpp.
enum TreeMenuId {
    TreeAddPoint = 1,
    TreeDeletePoint = 2,
    TreeEditPoint = 3,
    TreeDisplayNone = 4,
    TreeDisplayPoints = 5,
    TreeDisplayFaces = 6,
    TreeDisplayEdges = 7,
    TreeFitPlane = 8,
    TreeSaveSelection = 9,
    TreeResetSelection = 10,
    TreeDeleteSelection = 11,
    TreeModelInfo = 12,
    TreeAppendData = 13,
    TreeReplaceData = 14,
    TreeSaveModel = 15,
    TreeComputeNormals = 16,
    TreeSetGray = 17,
    TreeMatrix = 18,
    TreeResetTransform = 19,
    TreeTransformToMaster = 20,
    TreeSetMaster = 21,
    TreeResync = 22,
    TreeOrderName = 23,
    TreeOrderIndex = 24,
    TreeOrderSeen = 25,
    TreeOrderDepth = 26,
    TreeOrderDistance = 27,
    TreeRevert = 28,
    TreeEditWithMouse = 29,
    TreeStopEditing = 30,
    TreeImageInfo = 31,
    TreeAssumePose = 32,
    TreeSelectSeen = 33,
    TreeRecolorSeen = 34,
    TreeDeleteInvisible = 35,
    TreeGrayInvisible = 36,
};

// What one tree item stands for.
struct TreeItemRef {
    int kind = ItemCategory;
    std::string name;  // a point item's name
    int index = 0;     // model index; camera index for an image item
    // Image items: the camera's file name at the last resync, so that a camera list
    // replaced by a new reconstruction is noticed even when the index still exists.
    std::string cameraName;
};

struct TreeState {
    int editedModel = -1;  // the model mouse drags edit, -1 for none
    int masterModel = 0;   // the model "Transform to master" registers onto
};

// One context-menu line: an item (id > 0), the start of a submenu titled label
// (TreeSubmenu) or its end (TreeSubmenuEnd).
constexpr int TreeSubmenu = 0;
constexpr int TreeSubmenuEnd = -1;
struct TreeMenuEntry {
    int id;
    const char* label;
    const char* help;
};

// The menu of an item kind; imagesItem marks the "Images" category, editing whether the
// model item is the edited model.
std::vector<TreeMenuEntry> treeMenuEntries(int kind, bool imagesItem, bool editing);

// Whether the item still names a live model, saved point or camera.
bool treeItemCurrent(const Engine& engine, const TreeItemRef& item);

// The command texts a menu id runs for an item whose index is a (empty when the id
// calls the model directly or opens a dialog). fileName is model a's file, for Revert.
std::vector<std::string> treeCommandTexts(int id, int a, int masterModel,
                                          const std::string& fileName);

enum class TreeDialog {
    None,
    SaveSelection,
    AppendData,
    ReplaceData,
    SaveModel,
    Matrix,
    AddPoint,
    EditPoint
};

// What the shell does after a menu command.
struct TreeOutcome {
    TreeDialog dialog = TreeDialog::None;
    std::string output;                  // what the last command printed
    const char* browserTitle = nullptr;  // show output in a log browser with this title
    bool resyncModels = false;
    bool resyncImages = false;
};

// Runs a context-menu command on an item: its command texts through the Engine's
// runFormatted ("Executing: ..." in the output), or the direct change of state. Ids that
// are not in the item's menu, and out-of-date items, run nothing.
TreeOutcome runTreeMenuCommand(Engine& engine, TreeState& state, int id, const TreeItemRef& item);

// Whether a point name can be stored: one word without blanks, control characters or "?"
// (UTF-8 is fine), at most kMaxPointName bytes, because the dialogs run commands, and
// commands and saved projects name a point by one word the line editor takes
// ("model 0 point NAME see").
constexpr size_t kMaxPointName = 200;
bool pointNameUsable(const std::string& name);

// The dialogs show and take real coordinates (see model/SceneOrigin.h): a point's
// position is its stored one plus the model origin, a matrix's translation column the
// real one, converted as a typed `transform matrix` is. Small scenes have zero origins,
// so their values are the stored floats, widened.
struct TreeRealPoint {
    double x, y, z;
};

// What the point dialog opens with: the named point, or when adding the marker point.
// False when the model or the named point has gone.
bool treePointValues(const Engine& engine, int model, const std::string& name, bool adding,
                     TreeRealPoint& out);
// What the matrix dialog opens with: the placement, column-major, real translation.
bool treeMatrixValues(const Engine& engine, int model, double working[16]);

// The dialog steps of the menu, after the user confirmed, run as commands through the
// Engine's runFormatted ("Executing: ..." in the log): `point NAME set-to X Y Z`, `point
// NAME delete` (a renamed point is deleted, then set) and `transform matrix` with the
// final real placement; a point whose name no command can carry (a station of a survey
// file) is deleted directly. All of them refuse (false, nothing changed) when the model
// or the point has gone, or the new name is not usable.
bool addTreePoint(Engine& engine, int model, const std::string& name, const TreeRealPoint& p);
bool editTreePoint(Engine& engine, int model, const std::string& oldName,
                   const std::string& newName, const TreeRealPoint& p);
bool deleteTreePoint(Engine& engine, int model, const std::string& name);
// Rows x, y and z of working (column-major, real values) were edited; with compose they
// act after the current placement, otherwise they replace it. The fourth row is always
// 0 0 0 1. The float form is the same matrix, widened.
bool applyTreeMatrix(Engine& engine, int model, const double working[16], bool compose);
bool applyTreeMatrix(Engine& engine, int model, const float working[16], bool compose);

// The model of an index, or null when there is none.
velModel* treeModel(const Engine& engine, int index);

// Selection information: sets the status line for the item (and the marker for a point).
void describeTreeItem(Engine& engine, const TreeItemRef& item);

// The commands that activating (double-click, Enter) an item runs.
std::vector<std::string> activationTexts(const TreeItemRef& item);
void activateTreeItem(Engine& engine, const TreeItemRef& item);

// The labels of the model branch: the display name, "(editing)" for the edited model.
std::string modelItemLabel(const Engine& engine, int index, int editedModel);

// The "Images" branch in model 0's camera order: one row per camera.
struct TreeImageRow {
    int index;          // the camera's index in the reconstruction
    std::string label;  // "name (seen)" or the name alone
    std::string fileName;
};
std::vector<TreeImageRow> treeImageRows(const Engine& engine);
