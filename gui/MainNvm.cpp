// The NVM menu's "Blend photographs" switch: it runs `set reprojection blend on|off`, so
// that scripts and projects replay it, and shows the engine's setting whenever the menu
// opens (a script or the console may have changed it).
#include "engine/Engine.h"
#include "gui/GuiPch.h"
#include "gui/wxVelmo_Main.h"

void wxVelmo_Main::OnBlendPhotos(wxCommandEvent& event) {
    InitOutput();
    RunText(event.IsChecked() ? "set reprojection blend on\n" : "set reprojection blend off\n");
    engine->setStatus("Blending photographs %s", engine->reprojection.blend ? "on" : "off");
}

void wxVelmo_Main::OnUpdateBlendPhotos(wxUpdateUIEvent& event) {
    event.Check(engine->reprojection.blend);
}
