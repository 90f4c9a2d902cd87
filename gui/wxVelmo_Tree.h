#pragma once
// The tree beside the canvas: the Engine's models with their saved points, and the
// photographs of model 0's reconstruction. It is rebuilt only on demand (resync). What
// its menus and clicks do lives in TreeCommands; this class shows menus and dialogs.
#include <string>

#include <wx/treectrl.h>

#include "engine/TreeCommands.h"
#include "engine/TreeImages.h"

class Engine;

class wxVelmo_ItemData : public wxTreeItemData, public TreeItemRef {
public:
    explicit wxVelmo_ItemData(int itemKind) { kind = itemKind; }
};

// TreeState's editedModel and masterModel are the tree's own fields.
class wxVelmo_Tree : public wxTreeCtrl, public TreeState {
public:
    wxVelmo_Tree(wxWindow* parent, Engine* engine);

    void ResyncModels();
    void ResyncImages();

    Engine* engine;
    wxTreeItemId modelsItem;
    wxTreeItemId imagesItem;
    // A copy of the item last right-clicked or selected: a resync may delete the item
    // itself, and a copy can still be checked against the Engine.
    TreeItemRef currentItem;

    // Selection information for an item (the status line, the marker of a point).
    void DescribeItem(const TreeItemRef& item);
    // A context-menu command on currentItem, as if chosen from its menu.
    void RunMenuCommand(int id);
    // Highlights the image item of model 0's active camera when that changed since the
    // last call (resyncing the Images branch when it has no such item yet). The status
    // line is left alone: it shows the scene camera. Called once per status tick.
    void FollowActiveCamera();

private:
    wxTreeItemId FindImageItem(const TreeActiveImage& active);

    TreeImageFollower follower_;
    bool following_ = false;  // the selection changes because the active camera did

    void EnsureChildren(const wxTreeItemId& parent, size_t count, int kind);
    void ResyncPoints(const wxTreeItemId& modelItem, int index);
    wxVelmo_ItemData* Data(const wxTreeItemId& item) const;
    void ShowDialog(TreeDialog dialog);
    void EditMatrix();
    void EditPointDialog(bool adding);
    void LoadData(bool append);
    void SaveData(bool selectionOnly);

    void OnSelChanging(wxTreeEvent& event);
    void OnActivated(wxTreeEvent& event);
    void OnContextMenu(wxTreeEvent& event);
    void OnMenuCommand(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
