#include "gui/wxVelmo_Tree.h"

#include <vector>

#include "engine/Engine.h"
#include "gui/GuiPch.h"
#include "model/Geometry.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"

// clang-format off
wxBEGIN_EVENT_TABLE(wxVelmo_Tree, wxTreeCtrl)
    EVT_TREE_SEL_CHANGING(wxID_ANY, wxVelmo_Tree::OnSelChanging)
    EVT_TREE_ITEM_ACTIVATED(wxID_ANY, wxVelmo_Tree::OnActivated)
wxEND_EVENT_TABLE()
// clang-format on

wxVelmo_Tree::wxVelmo_Tree(wxWindow* parent, Engine* eng)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT),
      engine(eng) {
    const wxTreeItemId root = AddRoot("<irrelevant>", -1, -1, new wxVelmo_ItemData(ItemCategory));
    modelsItem = AppendItem(root, "Models", -1, -1, new wxVelmo_ItemData(ItemCategory));
    imagesItem = AppendItem(root, "Images", -1, -1, new wxVelmo_ItemData(ItemCategory));
}

wxVelmo_ItemData* wxVelmo_Tree::Data(const wxTreeItemId& item) const {
    return item.IsOk() ? static_cast<wxVelmo_ItemData*>(GetItemData(item)) : nullptr;
}

void wxVelmo_Tree::EnsureChildren(const wxTreeItemId& parent, size_t count, int kind) {
    while (GetChildrenCount(parent, false) > count) {
        const wxTreeItemId last = GetLastChild(parent);
        if (Data(last) == currentItem) currentItem = nullptr;
        Delete(last);
    }
    while (GetChildrenCount(parent, false) < count)
        AppendItem(parent, "<to be updated>", -1, -1, new wxVelmo_ItemData(kind));
}

void wxVelmo_Tree::ResyncModels() {
    const size_t n = engine->models.size();
    const bool firstModels = n > 0 && GetChildrenCount(modelsItem, false) == 0;
    EnsureChildren(modelsItem, n, ItemModel);
    // Show the models when they first arrive; afterwards the user's folding stands.
    if (firstModels) Expand(modelsItem);
    wxTreeItemIdValue cookie;
    wxTreeItemId item = GetFirstChild(modelsItem, cookie);
    for (size_t i = 0; i < n && item.IsOk(); ++i, item = GetNextChild(modelsItem, cookie)) {
        velModel& model = *engine->models[i];
        const int index = static_cast<int>(i);
        const wxString name = wxString::FromUTF8(std::string(model.displayName).c_str());
        SetItemText(item, index == editedModel ? wxString::Format("%s (editing)", name) : name);
        SetItemBold(item, index == masterModel);
        Data(item)->index = index;

        EnsureChildren(item, model.savedPoints.size(), ItemPoint);
        wxTreeItemIdValue pointCookie;
        wxTreeItemId pointItem = GetFirstChild(item, pointCookie);
        for (const auto& [pointName, position] : model.savedPoints) {
            if (!pointItem.IsOk()) break;
            SetItemText(pointItem, wxString::FromUTF8(pointName.c_str()));
            Data(pointItem)->name = pointName;
            Data(pointItem)->index = index;
            pointItem = GetNextChild(item, pointCookie);
        }
    }
}

void wxVelmo_Tree::ResyncImages() {
    // The reconstruction data carries no camera list in this build, so the branch stays
    // empty; it is still emptied so that stale entries never survive a resync.
    EnsureChildren(imagesItem, 0, ItemImage);
}

void wxVelmo_Tree::DescribeItem(wxVelmo_ItemData* data) {
    currentItem = data;
    if (!data || data->index < 0 || static_cast<size_t>(data->index) >= engine->models.size())
        return;
    velModel& model = *engine->models[static_cast<size_t>(data->index)];
    if (data->kind == ItemModel) {
        engine->setStatus("Model %d: %d points, %d triangles", data->index,
                          static_cast<int>(model.vertexCount), static_cast<int>(model.faceCount));
    } else if (data->kind == ItemPoint) {
        const auto it = model.savedPoints.find(data->name);
        if (it == model.savedPoints.end()) return;
        const velGenericPoint& p = it->second;
        const float* m = model.affineMatrix;
        const float in[3] = {p.x, p.y, p.z};
        float real[3];
        transformPoint(m, in, real);
        engine->setStatus("Point %s: model (%.2f %.2f %.2f), real (%.2f %.2f %.2f)",
                          data->name.c_str(), p.x, p.y, p.z, real[0], real[1], real[2]);
        model.markerPoint.x = p.x;
        model.markerPoint.y = p.y;
        model.markerPoint.z = p.z;
        model.markerPoint.valid = 1;
        engine->redraw = 1;
    }
}

void wxVelmo_Tree::OnSelChanging(wxTreeEvent& event) { DescribeItem(Data(event.GetItem())); }

void wxVelmo_Tree::OnActivated(wxTreeEvent& event) {
    wxVelmo_ItemData* data = Data(event.GetItem());
    if (!data || data->kind != ItemPoint) return;
    engine->runFormatted("model %d point %s see\n", data->index, data->name.c_str());
    engine->runFormatted("view switch caver\n");
}
