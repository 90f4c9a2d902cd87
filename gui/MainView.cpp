// The View menu's "Fit to models" (also the Home key) and the switch of the automatic
// level of detail.
#include "engine/Engine.h"
#include "engine/FitToModels.h"
#include "gui/GuiPch.h"
#include "gui/wxVelmo_Canvas.h"
#include "gui/wxVelmo_Main.h"
#include "render/velRenderer_AncientGL.h"

void wxVelmo_Main::OnFitModels(wxCommandEvent&) {
    InitOutput();
    fitToModels(*engine);
}

void wxVelmo_Main::OnAutoDetail(wxCommandEvent& event) {
    canvas->detail.enabled = event.IsChecked();
    if (!canvas->detail.enabled && renderer->autoRate != 0) {
        renderer->autoRate = 0;
        engine->redraw = 1;
    }
    engine->setStatus("Automatic detail %s", canvas->detail.enabled ? "on" : "off");
}
