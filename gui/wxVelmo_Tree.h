#pragma once
// The tree beside the canvas: the Engine's models with their saved points, and the
// photographs of model 0's reconstruction. It is rebuilt only on demand (resync). What
// its menus and clicks do lives in TreeCommands; this class shows menus and dialogs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/treectrl.h>

#include "engine/StationTree.h"
#include "engine/TreeCommands.h"
#include "engine/TreeImages.h"

class Engine;

class wxVelmo_ItemData : public wxTreeItemData, public TreeItemRef {
public:
    explicit wxVelmo_ItemData(int itemKind) { kind = itemKind; }
    // Model items: a digest of the station names listed under them, so that a resync
    // rebuilds the listing only when the names changed.
    uint64_t stationsDigest = 0;
    // Survey items: their row in the model's listing.
    size_t row = kTopRows;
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
    // Told the width in pixels that the names shown need, after a resync or when a
    // branch opens.
    std::function<void(int)> onWantWidth;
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
    void ListStations(const wxTreeItemId& modelItem, int index);
    // Makes the items one level inside a model (row kTopRows) or survey item.
    void FillStations(const wxTreeItemId& parent, int index, size_t row);
    void TraceListing(const char* what, size_t count, std::chrono::steady_clock::time_point start);
    void ExpandedSurveys(const wxTreeItemId& parent, std::set<std::string>& names) const;
    // Pixels from the left edge to the end of the widest label among the children.
    int ChildrenWidth(const wxTreeItemId& parent) const;
    wxVelmo_ItemData* Data(const wxTreeItemId& item) const;
    void ShowDialog(TreeDialog dialog);
    void EditMatrix();
    void EditPointDialog(bool adding);
    void LoadData(bool append);
    void SaveData(bool selectionOnly);

    void OnSelChanging(wxTreeEvent& event);
    void OnActivated(wxTreeEvent& event);
    void OnExpanding(wxTreeEvent& event);
    void OnExpanded(wxTreeEvent& event);
    void OnContextMenu(wxTreeEvent& event);
    void OnMenuCommand(wxCommandEvent& event);

    // Each model's stations as rows; items are made from them when a branch opens, so
    // that a survey of any size is listed at once.
    std::vector<std::vector<StationRow>> listings_;
    // Surveys open before a rebuild, opened again while it runs.
    std::set<std::string> reopening_;
    std::chrono::steady_clock::time_point expandStart_;

    wxDECLARE_EVENT_TABLE();
};
