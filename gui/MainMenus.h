#pragma once
// The main frame's menu bar: ids, labels, help texts and the command text each item runs.
class wxMenu;
class wxMenuBar;

enum MainMenuId {
    IdOpenModel = 1,
    IdOpenNvm = 2,
    IdSaveScreenshot = 3,
    IdSaveProject = 4,
    IdLogLevel0 = 5,
    IdLogLevel1 = 6,
    IdLogLevel2 = 7,
    IdExecuteScript = 8,
    IdReprojectPixel = 21,
    IdFindSelection = 22,
    IdMessageLog = 36,
    IdConsole = 38,
    IdFitModels = 60,
    IdAutoDetail = 61,
    IdUndo = 62,
    IdRedo = 63,
    IdBlendPhotos = 64,
    IdEyeDome = 65,
};

// The command text of a command-menu item (ids 9 to 35, Undo, Redo), or null.
const char* menuCommandText(int id);

// The Edit menu's accelerators, appended to the item texts as they change.
constexpr const char* kUndoKeys = "\tCtrl+Z";
constexpr const char* kRedoKeys = "\tCtrl+Y";

// Builds the five menus; fileMenu receives the File menu so that "&Open NVM..." can be
// enabled later.
wxMenuBar* buildMainMenuBar(wxMenu*& fileMenu);
