#pragma once
// The tree beside the canvas: the Engine's models with their saved points, and the
// photographs of model 0's reconstruction. It is rebuilt only on demand (resync).
#include <string>

#include <wx/treectrl.h>

class Engine;

enum ItemKind { ItemCategory = 0, ItemModel = 1, ItemPoint = 2, ItemImage = 3 };

class wxVelmo_ItemData : public wxTreeItemData {
public:
    explicit wxVelmo_ItemData(int itemKind) : kind(itemKind) {}
    int kind;
    std::string name;  // a point item's name
    int index = 0;     // model index, or camera index for an image
};

class wxVelmo_Tree : public wxTreeCtrl {
public:
    wxVelmo_Tree(wxWindow* parent, Engine* engine);

    void ResyncModels();
    void ResyncImages();

    Engine* engine;
    wxTreeItemId modelsItem;
    wxTreeItemId imagesItem;
    int editedModel = -1;
    wxVelmo_ItemData* currentItem = nullptr;
    int masterModel = 0;

    // Shows the status line of an item (selection information).
    void DescribeItem(wxVelmo_ItemData* data);

private:
    void EnsureChildren(const wxTreeItemId& parent, size_t count, int kind);
    wxVelmo_ItemData* Data(const wxTreeItemId& item) const;
    void OnSelChanging(wxTreeEvent& event);
    void OnActivated(wxTreeEvent& event);

    wxDECLARE_EVENT_TABLE();
};
