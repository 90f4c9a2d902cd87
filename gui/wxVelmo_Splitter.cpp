/*
 * Keeps the tree pane's width automatic until the user drags the sash. Each resize, and each
 * larger width the tree asks for, places the sash again through treePaneWidth. The first drag sets
 * chosen_, which stops all later placing. Requests only grow, so closing branches never narrows
 * the pane.
 */
#include "gui/wxVelmo_Splitter.h"

#include <algorithm>

#include "engine/StationTree.h"
#include "gui/GuiPch.h"

namespace {
// Narrower panes cannot be dragged to, so that neither side can vanish.
constexpr int kMinimumPane = 60;
}  // namespace

wxVelmo_Splitter::wxVelmo_Splitter(wxWindow* parent)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxSP_LIVE_UPDATE | wxSP_NOBORDER) {
    SetMinimumPaneSize(kMinimumPane);
    SetSashGravity(0.0);
    Bind(wxEVT_SIZE, &wxVelmo_Splitter::OnSize, this);
    Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &wxVelmo_Splitter::OnSashDragged, this);
}

void wxVelmo_Splitter::SplitTreeAndView(wxWindow* tree, wxWindow* view) {
    SplitVertically(tree, view, std::max(kMinimumPane, GetClientSize().x / 5));
}

void wxVelmo_Splitter::WantTreeWidth(int pixels) {
    if (pixels <= namesWidth_) return;
    namesWidth_ = pixels;
    Place();
}

void wxVelmo_Splitter::Place() {
    const int width = GetClientSize().x;
    // No placing before the split, or while the width is 120 pixels or less and cannot hold two
    // minimum panes.
    if (chosen_ || !IsSplit() || width <= 2 * kMinimumPane) return;
    const int wanted = std::max(kMinimumPane, treePaneWidth(width, GetSashSize(), namesWidth_));
    if (wanted != GetSashPosition()) SetSashPosition(wanted);
}

void wxVelmo_Splitter::OnSize(wxSizeEvent& event) {
    event.Skip();
    Place();
}

void wxVelmo_Splitter::OnSashDragged(wxSplitterEvent& event) {
    event.Skip();
    chosen_ = true;
}
