// Long work (a load, normals, an adjacency list) runs on the GUI thread; past half a
// second its progress goes to the status line and the window handles its paint and size
// events, so it is redrawn when uncovered or resized. User input waits in the queue until
// the work is over: a key or menu choice handled now would run a command in the middle
// of another. Limits: the 3-D canvas keeps its last frame meanwhile (the model being
// filled may be in the scene), closing the window is refused until the work ends, and
// work done while the canvas paints (a drawing list recompiled for the frame) shows none.
#include <cstdio>
#include <string>

#include <wx/evtloop.h>
#include <wx/statusbr.h>
#include <wx/thread.h>

#include "gui/GuiPch.h"
#include "gui/StatusEcho.h"
#include "gui/wxVelmo_Main.h"
#include "model/Progress.h"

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
    YieldForRepaint();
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
