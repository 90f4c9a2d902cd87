/*
 * Mirrors the Engine's models, their saved points and its images in a tree whose items carry
 * wxVelmo_ItemData. Stations are listed lazily: ListStations keeps each model's rows in listings_,
 * and a branch is filled only when it opens, while a digest skips rebuilding a list that has not
 * changed. Selections describe items, and context menus and activations go through the engine's
 * tree commands. The outcome of a menu command picks a dialog or browser and which halves to
 * resync. FollowActiveCamera selects the active camera's image without describing it again.
 */
#include "gui/wxVelmo_Tree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/EditJournal.h"
#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "engine/ModelFileFilter.h"
#include "engine/SceneLoad.h"
#include "engine/StationTree.h"
#include "gui/AskPath.h"
#include "gui/GuiPch.h"
#include "gui/StatusEcho.h"
#include "gui/wxVelmo_Console.h"
#include "gui/wxVelmo_EditDialogs.h"
#include "model/OffWriter.h"
#include "model/velModel.h"

namespace {

const char kOffWildcard[] = "OFF files (*.off)|*.off";

// Station names are UTF-8 in newer surveys and often Latin-1 in older ones.
wxString itemText(const std::string& text) {
    // FromUTF8 gives an empty string for invalid UTF-8, so a non-empty source with an empty result
    // is read again as Latin-1.
    const wxString utf8 = wxString::FromUTF8(text.c_str());
    return utf8.empty() && !text.empty() ? wxString(text.c_str(), wxConvISO8859_1) : utf8;
}

// Children of an opened branch measured for the pane's width: enough to fit what a
// user sees without measuring every station of a huge survey.
constexpr size_t kMeasuredChildren = 2000;

// Turns the flat entry list into nested menus with a stack. TreeSubmenu opens a menu titled by its
// label, TreeSubmenuEnd attaches the innermost menu to its parent, and any other positive id
// becomes an item. An unmatched end at the top level is ignored, and a submenu that is never
// closed is left out of the returned menu.
wxMenu* buildMenu(const std::vector<TreeMenuEntry>& entries) {
    std::vector<wxMenu*> open{new wxMenu};
    std::vector<const char*> titles;
    for (const TreeMenuEntry& e : entries) {
        if (e.id == TreeSubmenu) {
            open.push_back(new wxMenu);
            titles.push_back(e.label);
        } else if (e.id == TreeSubmenuEnd && open.size() > 1) {
            wxMenu* sub = open.back();
            open.pop_back();
            open.back()->AppendSubMenu(sub, titles.back());
            titles.pop_back();
        } else if (e.id > 0) {
            open.back()->Append(e.id, e.label, e.help);
        }
    }
    return open.front();
}

}  // namespace

// The catch-all EVT_MENU after the three point ids also sends every other popup choice to
// OnMenuCommand.
wxBEGIN_EVENT_TABLE(wxVelmo_Tree, wxTreeCtrl)
    EVT_TREE_ITEM_MENU(wxID_ANY, wxVelmo_Tree::OnContextMenu)
    EVT_TREE_SEL_CHANGING(wxID_ANY, wxVelmo_Tree::OnSelChanging)
    EVT_TREE_ITEM_ACTIVATED(wxID_ANY, wxVelmo_Tree::OnActivated)
    EVT_TREE_ITEM_EXPANDING(wxID_ANY, wxVelmo_Tree::OnExpanding)
    EVT_TREE_ITEM_EXPANDED(wxID_ANY, wxVelmo_Tree::OnExpanded)
    EVT_MENU(TreeAddPoint, wxVelmo_Tree::OnMenuCommand)
    EVT_MENU(TreeEditPoint, wxVelmo_Tree::OnMenuCommand)
    EVT_MENU(TreeDeletePoint, wxVelmo_Tree::OnMenuCommand)
    EVT_MENU(wxID_ANY, wxVelmo_Tree::OnMenuCommand)
wxEND_EVENT_TABLE()

wxVelmo_Tree::wxVelmo_Tree(wxWindow* parent, Engine* eng)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT),
      engine(eng) {
    // wxTR_HIDE_ROOT hides the root and its text, leaving Models and Images, both ItemCategory, as
    // the visible top items.
    const wxTreeItemId root = AddRoot("<irrelevant>", -1, -1, new wxVelmo_ItemData(ItemCategory));
    modelsItem = AppendItem(root, "Models", -1, -1, new wxVelmo_ItemData(ItemCategory));
    imagesItem = AppendItem(root, "Images", -1, -1, new wxVelmo_ItemData(ItemCategory));
}

// Null for an invalid id, and also for an item that carries no data.
wxVelmo_ItemData* wxVelmo_Tree::Data(const wxTreeItemId& item) const {
    return item.IsOk() ? static_cast<wxVelmo_ItemData*>(GetItemData(item)) : nullptr;
}

// Trims children from the end, or appends placeholders, until the parent has exactly count of
// them. Going from 5 to 3 deletes the last two, so the remaining items keep their positions; the
// caller's resync loop then sets texts and data.
void wxVelmo_Tree::EnsureChildren(const wxTreeItemId& parent, size_t count, int kind) {
    while (GetChildrenCount(parent, false) > count) Delete(GetLastChild(parent));
    while (GetChildrenCount(parent, false) < count)
        AppendItem(parent, "<to be updated>", -1, -1, new wxVelmo_ItemData(kind));
}

void wxVelmo_Tree::ResyncModels() {
    const size_t n = engine->models.size();
    listings_.resize(n);
    // Measured before EnsureChildren adds items, so it is true only on the change from no model
    // items to some.
    const bool firstModels = n > 0 && GetChildrenCount(modelsItem, false) == 0;
    EnsureChildren(modelsItem, n, ItemModel);
    // Show the models when they first arrive; afterwards the user's folding stands.
    if (firstModels) Expand(modelsItem);
    wxTreeItemIdValue cookie;
    wxTreeItemId item = GetFirstChild(modelsItem, cookie);
    // i is the model's position in engine->models; the item's index is rewritten on each pass, so
    // it stays right after models are dropped from the end.
    for (int i = 0; static_cast<size_t>(i) < n && item.IsOk(); ++i) {
        const std::string label = modelItemLabel(*engine, i, editedModel);
        SetItemText(item, wxString::FromUTF8(label.c_str()));
        SetItemBold(item, i == masterModel);
        Data(item)->index = i;
        ResyncPoints(item, i);
        item = GetNextChild(modelsItem, cookie);
    }
    // The width request here covers the model labels only; station labels ask for width when their
    // branches open.
    if (onWantWidth) onWantWidth(ChildrenWidth(modelsItem));
}

void wxVelmo_Tree::ResyncPoints(const wxTreeItemId& modelItem, int index) {
    const velModel& model = *treeModel(*engine, index);
    const uint64_t digest = stationsDigest(model.savedPoints, model.pointSeparator);
    wxVelmo_ItemData* data = Data(modelItem);
    // An unchanged digest of the saved points and the separator means the listing still holds, so
    // the children and their open state are left alone.
    if (data->stationsDigest == digest) return;
    data->stationsDigest = digest;
    ListStations(modelItem, index);
}

// Rebuilds the stations under a model item, opening again what was open.
void wxVelmo_Tree::ListStations(const wxTreeItemId& modelItem, int index) {
    const auto start = std::chrono::steady_clock::now();
    const velModel& model = *treeModel(*engine, index);
    std::vector<StationRow>& rows = listings_[static_cast<size_t>(index)];
    // Cached so that OnExpanding can fill branches later without reading the model again.
    rows = stationRows(model.savedPoints, model.pointSeparator);
    // Names of open surveys are gathered before the children are deleted, so that FillStations can
    // reopen any survey whose name is among them.
    reopening_.clear();
    ExpandedSurveys(modelItem, reopening_);
    const bool open = IsExpanded(modelItem);
    Freeze();
    DeleteChildren(modelItem);
    // Gives the item an expander whenever there are rows; a closed model stays empty until
    // OnExpanding fills it.
    SetItemHasChildren(modelItem, !rows.empty());
    if (open) FillStations(modelItem, index, kTopRows);
    Thaw();
    // Cleared so that later expansions by the user do not reopen branches by name.
    reopening_.clear();
    if (traceEnabled()) TraceListing("stations listed", model.savedPoints.size(), start);
}

void wxVelmo_Tree::FillStations(const wxTreeItemId& parent, int index, size_t row) {
    const std::vector<StationRow>& rows = listings_[static_cast<size_t>(index)];
    std::vector<wxTreeItemId> reopen;
    // childRows gives the indices in rows of the direct children of row; each item stores its own
    // row, so that opening it later lists that row's children.
    for (size_t r : childRows(rows, row)) {
        const StationRow& child = rows[r];
        auto* data = new wxVelmo_ItemData(child.survey ? ItemSurvey : ItemPoint);
        data->name = child.name;
        data->index = index;
        data->row = r;
        const wxTreeItemId item = AppendItem(parent, itemText(child.label), -1, -1, data);
        if (!child.survey) continue;
        SetItemHasChildren(item, true);
        // Expanded only after all siblings are appended; each Expand fires OnExpanding, which
        // fills that survey and, through this same method, reopens its own open branches.
        if (reopening_.count(child.name) != 0) reopen.push_back(item);
    }
    for (const wxTreeItemId& item : reopen) Expand(item);
}

// How long listing the stations or opening a branch took, up to the tree painted with
// them (for benches).
void wxVelmo_Tree::TraceListing(const char* what, size_t count,
                                std::chrono::steady_clock::time_point start) {
    // Update paints pending changes first, so the time measured includes drawing.
    Update();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    char text[96];
    std::snprintf(text, sizeof text, "%zu %s in %.1f ms", count, what, took.count());
    traceLine("tree: ", text);
}

void wxVelmo_Tree::ExpandedSurveys(const wxTreeItemId& parent, std::set<std::string>& names) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = GetFirstChild(parent, cookie); item.IsOk();
         item = GetNextChild(parent, cookie)) {
        const wxVelmo_ItemData* data = Data(item);
        // Only open surveys are descended into; the open branches below a closed survey are not
        // collected.
        if (!data || data->kind != ItemSurvey || !IsExpanded(item)) continue;
        names.insert(data->name);
        ExpandedSurveys(item, names);
    }
}

int wxVelmo_Tree::ChildrenWidth(const wxTreeItemId& parent) const {
    int depth = 0;  // levels below the hidden root
    // Counts the ancestors of parent, the hidden root included: for the Models item depth is 1, so
    // its children's labels begin two indents in.
    for (wxTreeItemId p = GetItemParent(parent); p.IsOk(); p = GetItemParent(p)) ++depth;
    wxClientDC dc(const_cast<wxVelmo_Tree*>(this));
    dc.SetFont(GetFont());
    int widest = 0;
    size_t measured = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = GetFirstChild(parent, cookie);
         item.IsOk() && measured++ < kMeasuredChildren; item = GetNextChild(parent, cookie))
        widest = std::max(widest, dc.GetTextExtent(GetItemText(item)).x);
    // The label starts one indent per level in, after the expander's column.
    const int indent = static_cast<int>(GetIndent());
    // Example: indent 16, widest label 100 and depth 1 give 2*16 + 100 + 8 = 140 pixels.
    return widest == 0 ? 0 : (depth + 1) * indent + widest + indent / 2;
}

void wxVelmo_Tree::ResyncImages() {
    // Labels and indices are rewritten on every call; the stored cameraName is what FindImageItem
    // compares with the active camera's file name.
    const std::vector<TreeImageRow> rows = treeImageRows(*engine);
    EnsureChildren(imagesItem, rows.size(), ItemImage);
    wxTreeItemIdValue cookie;
    wxTreeItemId item = GetFirstChild(imagesItem, cookie);
    for (const TreeImageRow& row : rows) {
        if (!item.IsOk()) break;
        SetItemText(item, wxString::FromUTF8(row.label.c_str()));
        Data(item)->index = row.index;
        Data(item)->cameraName = row.fileName;
        item = GetNextChild(imagesItem, cookie);
    }
}

void wxVelmo_Tree::DescribeItem(const TreeItemRef& item) {
    // Kept for later menu commands, which act on currentItem.
    currentItem = item;
    describeTreeItem(*engine, item);
}

void wxVelmo_Tree::OnSelChanging(wxTreeEvent& event) {
    const wxVelmo_ItemData* data = Data(event.GetItem());
    if (!data) return;
    // A selection made by FollowActiveCamera only moves currentItem; a selection by the user also
    // describes the item.
    if (following_) currentItem = *data;
    else DescribeItem(*data);
}

// Both index and file name must match; an invalid id is returned when no image item does.
wxTreeItemId wxVelmo_Tree::FindImageItem(const TreeActiveImage& active) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = GetFirstChild(imagesItem, cookie); item.IsOk();
         item = GetNextChild(imagesItem, cookie)) {
        const wxVelmo_ItemData* data = Data(item);
        if (data && data->index == active.index && data->cameraName == active.fileName) return item;
    }
    return wxTreeItemId();
}

void wxVelmo_Tree::FollowActiveCamera() {
    // Nothing happens unless the follower reports a change and a camera is active, with index 0 or
    // more.
    if (!follower_.changed(*engine) || follower_.active().index < 0) return;
    wxTreeItemId item = FindImageItem(follower_.active());
    // The image items may be out of date, so they are resynced once and searched again.
    if (!item.IsOk()) {
        ResyncImages();
        item = FindImageItem(follower_.active());
    }
    if (!item.IsOk()) return;
    if (item != GetSelection()) {
        // Set around SelectItem so that OnSelChanging, which SelectItem triggers, does not
        // describe the item.
        following_ = true;
        SelectItem(item);
        EnsureVisible(item);
        following_ = false;
    }
    traceLine("tree: ", ("highlights " + follower_.active().fileName).c_str());
}

void wxVelmo_Tree::OnActivated(wxTreeEvent& event) {
    const wxVelmo_ItemData* data = Data(event.GetItem());
    // Items that go nowhere open or close as the toolkit does by default.
    if (!data || activationTexts(*data).empty()) {
        event.Skip();
        return;
    }
    activateTreeItem(*engine, *data);
}

void wxVelmo_Tree::OnExpanding(wxTreeEvent& event) {
    // The clock starts here so that the trace in OnExpanded covers filling and painting.
    expandStart_ = std::chrono::steady_clock::now();
    const wxTreeItemId item = event.GetItem();
    const wxVelmo_ItemData* data = Data(item);
    if (!data || (data->kind != ItemModel && data->kind != ItemSurvey)) return;
    // Only a branch with no children yet is filled, and only when its model has a listing; a model
    // starts from kTopRows and a survey from its own row.
    if (static_cast<size_t>(data->index) >= listings_.size() || GetChildrenCount(item, false) != 0)
        return;
    FillStations(item, data->index, data->kind == ItemModel ? kTopRows : data->row);
}

void wxVelmo_Tree::OnExpanded(wxTreeEvent& event) {
    if (onWantWidth) onWantWidth(ChildrenWidth(event.GetItem()));
    if (traceEnabled())
        TraceListing("items opened", GetChildrenCount(event.GetItem(), false), expandStart_);
}

void wxVelmo_Tree::OnContextMenu(wxTreeEvent& event) {
    const wxVelmo_ItemData* data = Data(event.GetItem());
    if (!data) return;
    currentItem = *data;
    // True only for the Images category item itself, not for an image under it.
    const bool images = event.GetItem() == imagesItem;
    const bool editing = data->kind == ItemModel && data->index == editedModel;
    const velModel* model = data->kind == ItemModel ? treeModel(*engine, data->index) : nullptr;
    wxMenu* menu = buildMenu(treeMenuEntries(data->kind, images, editing, model));
    // PopupMenu returns once the menu is dismissed, so the menu is deleted afterwards;
    // currentItem, set above, tells the chosen command which item it acts on.
    PopupMenu(menu);
    delete menu;
}

void wxVelmo_Tree::OnMenuCommand(wxCommandEvent& event) { RunMenuCommand(event.GetId()); }

void wxVelmo_Tree::RunMenuCommand(int id) {
    // The outcome may ask for a text browser, then a dialog, then one or both resyncs, in that
    // order.
    const TreeOutcome out = runTreeMenuCommand(*engine, *this, id, currentItem);
    if (out.browserTitle) {
        auto* browser = new wxVelmo_LogBrowser(
            wxGetTopLevelParent(this), wxString::FromUTF8(out.output.c_str()), out.browserTitle);
        browser->ShowModal();
        browser->Destroy();
    }
    ShowDialog(out.dialog);
    if (out.resyncModels) ResyncModels();
    if (out.resyncImages) ResyncImages();
}

void wxVelmo_Tree::ShowDialog(TreeDialog dialog) {
    switch (dialog) {
    case TreeDialog::Matrix: EditMatrix(); break;
    case TreeDialog::AddPoint: EditPointDialog(true); break;
    case TreeDialog::EditPoint: EditPointDialog(false); break;
    case TreeDialog::AppendData: LoadData(true); break;
    case TreeDialog::ReplaceData: LoadData(false); break;
    case TreeDialog::SaveSelection: SaveData(true); break;
    case TreeDialog::SaveModel: SaveData(false); break;
    case TreeDialog::None: break;
    }
}

void wxVelmo_Tree::EditMatrix() {
    const int a = currentItem.index;
    double working[16];
    // Works on a copy, so the Engine changes only when OK is pressed and applyTreeMatrix runs.
    if (!treeMatrixValues(*engine, a, working)) return;
    auto* dialog =
        new wxVelmo_EditMatrix(wxGetTopLevelParent(this), working, "Edit transformation matrix");
    if (dialog->ShowModal() == wxID_OK)
        applyTreeMatrix(*engine, a, working, dialog->compose->GetValue());
    dialog->Destroy();
}

void wxVelmo_Tree::EditPointDialog(bool adding) {
    const int a = currentItem.index;
    // Adding starts with an empty name, so the dialog opens with OK disabled whenever
    // pointNameUsable refuses an empty name.
    const std::string oldName = adding ? std::string() : currentItem.name;
    TreeRealPoint at{};
    if (!treePointValues(*engine, a, oldName, adding, at)) return;
    const double position[3] = {at.x, at.y, at.z};
    auto* dialog = new wxVelmo_EditPoint(wxGetTopLevelParent(this), position,
                                         adding ? "Add new point" : "Edit point",
                                         wxString::FromUTF8(oldName.c_str()));
    if (dialog->ShowModal() == wxID_OK) {
        const std::string name(dialog->nameField->GetValue().utf8_str());
        const TreeRealPoint p{dialog->x, dialog->y, dialog->z};
        if (adding) addTreePoint(*engine, a, name, p);
        else editTreePoint(*engine, a, oldName, name, p);
    }
    dialog->Destroy();
    // The models are resynced even after Cancel; ResyncPoints' digest check keeps that cheap when
    // nothing changed. Only an edit also resyncs the images.
    ResyncModels();
    if (!adding) ResyncImages();
}

void wxVelmo_Tree::LoadData(bool append) {
    const std::string path = askPath(this, "Open model file", modelFileFilter().c_str(), false);
    velModel* model = treeModel(*engine, currentItem.index);
    // A cancelled file dialog gives an empty path, and a model no longer present gives null;
    // either ends the command with no message.
    if (path.empty() || !model) return;
    if (loadIntoScene(*engine, *model, path.c_str(), append, nullptr)) engine->redraw = 1;
    else engine->setStatus("Cannot load model '%s': '%s'", path.c_str(), lastError());
}

void wxVelmo_Tree::SaveData(bool selectionOnly) {
    const std::string path =
        askPath(this, selectionOnly ? "Save selection" : "Save model", kOffWildcard, true);
    velModel* model = treeModel(*engine, currentItem.index);
    if (path.empty() || !model) return;
    // Only saving the whole model marks it saved in the journal; saving the selection leaves its
    // unsaved state as it was.
    if (!saveOff(*model, path.c_str(), selectionOnly))
        engine->setStatus("Cannot save model '%s': '%s'", path.c_str(), lastError());
    else if (!selectionOnly) engine->journal->markSaved(*model);  // the title loses its mark
}
