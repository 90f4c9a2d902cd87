/*
 * Describes the command menus as static tables of id, label, help and command text, and builds the
 * menu bar from them together with a few items added by hand. appendItems turns each table into
 * menu entries, and menuCommandText maps a chosen id back to its command text by searching the
 * same tables, so one row both shows the item and names what it runs. Items added by hand, such as
 * the File menu entries and the check items, carry no command text and give null.
 */
#include "gui/MainMenus.h"

#include "gui/GuiPch.h"

namespace {

// One menu entry; a label may end in a tab and key text, which the toolkit shows as the item's
// accelerator.
struct MenuItemDef {
    int id;  // 0 for a separator
    const char* label;
    const char* help;
    const char* command;  // what the command-menu handler runs, or null
};

// Ids must stay unique across the four searched tables, since menuCommandText returns the first
// match; this table uses 9 to 18, 34 and 35.
const MenuItemDef kViewItems[] = {
    {9, "Plan\tF1", "Switch to map view", "view switch plan\n"},
    {10, "Profile\tF2", "Switch to elevation view", "view switch profile\n"},
    {11, "Xsect\tF3", "Switch to cross section view", "view switch xsect\n"},
    {12, "Split\tF4", "Switch to split view", "view switch fourview\n"},
    {13, "Caver\tF5", "Switch to perspective view", "view switch caver\n"},
    {14, "NVM image\tF6", "See the current NVM image", "view switch nvmcam\n"},
    {0, nullptr, nullptr, nullptr},
    {15, "Zoom in\t=", "Zoom into current view", "view zoom current in by 1.4\n"},
    {16, "Zoom out\t-", "Zoom out of current view", "view zoom current out by 1.4\n"},
    {17, "Narrow\t+", "Narrow cross-section of current view", "view clip current in by 1.4\n"},
    {18, "Widen\t_", "Widen cross-section of current view", "view clip current out by 1.4\n"},
    {0, nullptr, nullptr, nullptr},
    {34, "Push Xsect\t.", "Push cross section plane to the front", "view offset xsect in\n"},
    {35, "Pull Xsect\t,", "Pull cross section plane back", "view offset xsect out\n"},
    {0, nullptr, nullptr, nullptr},
};

// Message log stays the menu's last item.
const MenuItemDef kViewTail[] = {
    {0, nullptr, nullptr, nullptr},
    {36, "Message log", "", nullptr},
};

// Adds the View items that are not commands; both check items start checked, and menuCommandText
// gives null for their ids because no searched table lists them.
void appendDetailItems(wxMenu* view) {
    view->Append(IdFitModels, "Fit to models\tHome", "Bring all loaded models into view");
    view->AppendCheckItem(IdAutoDetail, "Automatic detail",
                          "Draw fewer points while the view moves, to keep up with the input");
    view->Check(IdAutoDetail, true);
    view->AppendCheckItem(IdEyeDome, "Eye-dome lighting",
                          "Shade models by the depth of their neighbours: on by default for "
                          "point clouds without colours or normals");
    view->Check(IdEyeDome, true);
}

// Ids 21 and 22 are the values of IdReprojectPixel and IdFindSelection in the header, so those
// names refer to these rows.
const MenuItemDef kNvmItems[] = {
    {19, "Previous image\t[", "Browse NVM images", "model 0 nvm camera prev set-active\n"},
    {20, "Next image\t]", "Browse NVM images", "model 0 nvm camera next set-active\n"},
    {0, nullptr, nullptr, nullptr},
    {21, "Reproject pixel\t\\",
     "Find mean 3D position of image pixels, as selected on NVM image view",
     "model 0 nvm camera current reproject throw-cursor\n"},
    {22, "Find selection\t?", "Find NVM images seeing the 3D selection",
     "model 0 nvm search sparse reorder\n"},
    {0, nullptr, nullptr, nullptr},
};

const MenuItemDef kShowItems[] = {
    {28, "Image", "Display NVM image in perspective view", "model 0 nvm show image\n"},
    {29, "Matches (2D)", "Show sparse points seen in images on the image plane",
     "model 0 nvm show planar-points\n"},
    {30, "Matches (3D)", "Show sparse points seen in images in perspective view",
     "model 0 nvm show spatial-points\n"},
    {31, "Pairing", "Display lines between matches on the image plane and on perspective view",
     "model 0 nvm show matching\n"},
    {0, nullptr, nullptr, nullptr},
    {32, "Next match\t}", "Cycle through matches within selected range",
     "model 0 nvm show next-match\n"},
    {33, "Previous match\t{", "Cycle through matches within selected range",
     "model 0 nvm show prev-match\n"},
};

const MenuItemDef kHideItems[] = {
    {23, "Image", "Hide NVM image in perspective view", "model 0 nvm hide image\n"},
    {24, "Matches (2D)", "Hide sparse points seen in images on the image plane",
     "model 0 nvm hide planar-points\n"},
    {25, "Matches (3D)", "Hide sparse points seen in images in perspective view",
     "model 0 nvm hide spatial-points\n"},
    {26, "Pairing", "Hide lines between matches on the image plane and on perspective view",
     "model 0 nvm hide matching\n"},
    {27, "All", "Hide all NVM data", "model 0 nvm hide all\n"},
};

// A row with id 0 becomes a separator and its other fields are not read; labels and help texts go
// through FromUTF8.
template <size_t N>
void appendItems(wxMenu* menu, const MenuItemDef (&items)[N]) {
    for (const MenuItemDef& item : items) {
        if (item.id == 0) menu->AppendSeparator();
        else menu->Append(item.id, wxString::FromUTF8(item.label), wxString::FromUTF8(item.help));
    }
}

template <size_t N>
const char* findCommand(const MenuItemDef (&items)[N], int id) {
    // The id != 0 test keeps a lookup of 0 from matching a separator row; an unknown id falls
    // through to null.
    for (const MenuItemDef& item : items)
        if (item.id == id && id != 0) return item.command;
    return nullptr;
}

wxMenu* buildFileMenu() {
    // Appended menus and submenus belong to their parent from then on, so none is deleted here.
    auto* file = new wxMenu;
    file->Append(IdOpenModel, "&Open model...", "Load an OFF file with points or mesh");
    file->Append(IdOpenNvm, "&Open NVM...", "Load an NVM file for the first loaded model");
    file->Append(IdSaveProject, "Save project...", "Save current project as script");
    file->Append(IdExecuteScript, "&Execute script...", "Execute a script");
    file->AppendSeparator();
    file->Append(IdSaveScreenshot, "Save screenshot...", "Save current canvas into PNG file");
    file->Append(IdConsole, "Console...", "Open scripting console");
    auto* levels = new wxMenu;
    levels->Append(IdLogLevel0, "Level 0 (errors only)", "");
    levels->Append(IdLogLevel1, "Level 1 (errors and notices)", "");
    levels->Append(IdLogLevel2, "Level 2 (errors, notices, debug)", "");
    file->AppendSubMenu(levels, "Log level", "Logging level");
    file->AppendSeparator();
    // An empty label on a stock id such as wxID_EXIT lets the toolkit supply its standard text.
    file->Append(wxID_EXIT, "", "");
    // Starts disabled; the caller keeps the fileMenu handed out by buildMainMenuBar to enable it
    // later.
    file->Enable(IdOpenNvm, false);
    return file;
}

// Undo and Redo; their texts name the step (wxVelmo_Main keeps them current). Redo also
// answers Ctrl+Shift+Z, bound here beside the menu's own key so that no key table has it.
wxMenu* buildEditMenu() {
    auto* edit = new wxMenu;
    edit->Append(IdUndo, wxString("Undo") + kUndoKeys, "Take back the last edit of model data");
    wxMenuItem* redo =
        edit->Append(IdRedo, wxString("Redo") + kRedoKeys, "Make the last undone edit again");
    redo->AddExtraAccel(wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'Z'));
    // Both stay disabled until ShowEditState finds an undo or redo label in the journal and
    // enables them.
    edit->Enable(IdUndo, false);
    edit->Enable(IdRedo, false);
    return edit;
}

wxMenu* buildNvmMenu() {
    auto* nvm = new wxMenu;
    appendItems(nvm, kNvmItems);
    auto* show = new wxMenu;
    appendItems(show, kShowItems);
    nvm->AppendSubMenu(show, "Show", "Display various NVM features");
    auto* hide = new wxMenu;
    appendItems(hide, kHideItems);
    nvm->AppendSubMenu(hide, "Hide", "Hide various NVM features");
    nvm->AppendSeparator();
    // A check item with no command text, so menuCommandText gives null for IdBlendPhotos.
    nvm->AppendCheckItem(IdBlendPhotos, "Blend photographs",
                         "Colour each vertex from every photograph that shows it, exposures "
                         "evened out (camera *)");
    return nvm;
}

}  // namespace

const char* menuCommandText(int id) {
    // Undo and Redo are tested first because no table lists them.
    if (id == IdUndo) return "undo\n";
    if (id == IdRedo) return "redo\n";
    // The tables share no id, so the search order does not change the result; ids 36, 60, 61 and
    // 65 give null.
    if (const char* text = findCommand(kViewItems, id)) return text;
    if (const char* text = findCommand(kNvmItems, id)) return text;
    if (const char* text = findCommand(kShowItems, id)) return text;
    return findCommand(kHideItems, id);
}

wxMenuBar* buildMainMenuBar(wxMenu*& fileMenu) {
    // fileMenu is set before the bar is assembled, so the caller holds it even though the bar owns
    // it.
    fileMenu = buildFileMenu();
    auto* view = new wxMenu;
    appendItems(view, kViewItems);
    appendDetailItems(view);
    // The detail items go between the command rows and the tail, which keeps Message log last.
    appendItems(view, kViewTail);
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "", "");
    auto* bar = new wxMenuBar;
    bar->Append(fileMenu, "&File");
    bar->Append(buildEditMenu(), "&Edit");
    bar->Append(view, "&View");
    bar->Append(buildNvmMenu(), "&NVM");
    bar->Append(help, "&Help");
    return bar;
}
