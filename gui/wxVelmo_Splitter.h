#pragma once
// The tree and the 3-D view side by side with a sash between them. Until the user drags
// the sash the tree takes a fifth of the width, or more when the names it shows need it
// (at most two fifths: see treePaneWidth); once dragged, the user's width stands.
#include <wx/splitter.h>

class wxVelmo_Splitter : public wxSplitterWindow {
public:
    explicit wxVelmo_Splitter(wxWindow* parent);

    void SplitTreeAndView(wxWindow* tree, wxWindow* view);
    // The tree's names need this many pixels.
    void WantTreeWidth(int pixels);

private:
    void Place();
    void OnSize(wxSizeEvent& event);
    void OnSashDragged(wxSplitterEvent& event);

    int namesWidth_ = 0;
    bool chosen_ = false;
};
