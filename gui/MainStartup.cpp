// The start-up of the desktop program from its event loop: the window, its menus and
// status bar are on screen first, then the start-up script runs and the files named on
// the command line load, with their progress and a picture of what has been read so
// far (see MainProgress.cpp). The start waits for the canvas's first frame; should that
// never come (a window that is not shown), it begins after kStartupWaitTicks status
// ticks anyway. Input that arrives during a load is handled once the load is over.
#include "engine/Engine.h"
#include "gui/GuiPch.h"
#include "gui/StatusEcho.h"
#include "gui/wxVelmo_Canvas.h"
#include "gui/wxVelmo_Main.h"

namespace {
// One second of 40 ms ticks.
constexpr int kStartupWaitTicks = 25;
}  // namespace

void wxVelmo_Main::CanvasShown() {
    if (!startupDue_) return;
    startupDue_ = false;
    // After the paint that called this, not inside it.
    CallAfter(&wxVelmo_Main::RunStartup);
}

void wxVelmo_Main::StartupTick() {
    if (startupDue_ && ++startupTicks_ >= kStartupWaitTicks) CanvasShown();
}

void wxVelmo_Main::RunStartup() {
    traceLine("start-up: ", "window shown");
    const bool scripted = engine->runStartupScript();
    fitAfterLoads_ = !scripted && !startupFiles.empty();
    if (!startupFiles.empty()) canvas->PrepareLoadPictures();
    LoadStartupFiles(!scripted);
    fitAfterLoads_ = false;
    engine->redraw = 1;
    ResyncTree();
    EnableOpenNvm();
    canvas->SetFocus();
    traceLine("start-up: ", "done");
}
