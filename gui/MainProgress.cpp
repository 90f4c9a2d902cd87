// Long work (a load, normals, an adjacency list) runs on the GUI thread; past a moment
// its progress goes to the status line and the window handles its paint and size
// events, so it is redrawn when uncovered or resized. While a model loads, the canvas
// shows the records read so far (render/LoadPreview.h), paced so that the load keeps
// most of the time. User input waits in the queue until the work is over: a key or menu
// choice handled now would run a command in the middle of another. Limits: outside a
// load the 3-D canvas keeps its last frame, closing the window waits until the work
// ends, and work done while the canvas paints (a drawing list recompiled for the frame)
// shows none.
#include <chrono>
#include <cstdio>
#include <string>

#include <wx/evtloop.h>
#include <wx/statusbr.h>
#include <wx/thread.h>

#include "engine/FitToModels.h"
#include "gui/GuiPch.h"
#include "gui/StatusEcho.h"
#include "gui/wxVelmo_Canvas.h"
#include "gui/wxVelmo_Main.h"
#include "model/PartialLoad.h"
#include "model/Progress.h"
#include "render/velRenderer_AncientGL.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void wxVelmo_Main::ProgressHookThunk(void* frame, const char* step, const char* subject,
                                     double fraction) {
    static_cast<wxVelmo_Main*>(frame)->ShowProgress(step, subject, fraction);
}

void wxVelmo_Main::ShowProgress(const char* step, const char* subject, double fraction) {
    // Work started from inside the repaint below or a paint handler, or off the GUI
    // thread, says nothing.
    if (repaintingOnly || insidePaint || !wxThread::IsMain()) return;
    // "Loading FILE... 42%", as the line said before the load began.
    const std::string label = *subject ? std::string(step) + " " + subject : std::string(step);
    char percent[16];
    std::snprintf(percent, sizeof percent, "... %d%%", static_cast<int>(fraction * 100));
    const std::string text = label + percent;
    SetStatusText(wxString::FromUTF8(text.c_str()), 0);
    traceLine("progress: ", text.c_str());
    ShowLoadPicture();
    YieldForRepaint();
}

void wxVelmo_Main::ShowLoadPicture() {
    const PartialLoad& load = partialLoad();
    if (!outputStarted || load.model == nullptr || load.count == 0) return;
    if (load.model != previewedModel_) {
        previewedModel_ = load.model;
        previewPacing_.reset();
    }
    const double now = nowMs();
    if (!previewPacing_.due(now)) return;
    // Half the points of a frame drawn while moving: a picture that comes soon matters
    // more here than its detail, and the load waits while it is drawn.
    const double budget = 0.5 * AutoDetail::kBudgetMs / canvas->detail.msPerElement();
    const LoadPreviewRecords records{load.model, load.first, load.count,
                                     previewStride(load.count, budget)};
    if (!DrawLoadPicture(records)) return;
    const double end = nowMs();
    previewPacing_.drawn(end, end - now);
}

bool wxVelmo_Main::DrawLoadPicture(const LoadPreviewRecords& records) {
    if (!fitAfterLoads_) return canvas->DrawLoadPreview(records);
    // The fit comes when the loads are over; meanwhile the pictures look at what has
    // been read, and the view is given back after each.
    velRenderer& r = *renderer;
    const SceneCamera camera = r;
    const ViewParams plan = r.views[ViewPlan], profile = r.views[ViewProfile];
    fitViewToRecords(r, *records.model, records.first, records.count, records.stride);
    const bool drawn = canvas->DrawLoadPreview(records);
    static_cast<SceneCamera&>(r) = camera;
    r.views[ViewPlan] = plan;
    r.views[ViewProfile] = profile;
    return drawn;
}

void wxVelmo_Main::YieldForRepaint() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        if (wxStatusBar* bar = GetStatusBar()) bar->Update();
        return;
    }
    repaintingOnly = true;
    loop->YieldFor(wxEVT_CATEGORY_UI);
    repaintingOnly = false;
}
