// The View menu's "Fit to models" (also the Home key), the switch of the automatic
// level of detail and that of the eye-dome lighting.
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

void wxVelmo_Main::OnEyeDome(wxCommandEvent& event) {
    InitOutput();
    RunText(event.IsChecked() ? "view set eye-dome on\n" : "view set eye-dome off\n");
}

void wxVelmo_Main::OnEyeDomeUpdate(wxUpdateUIEvent& event) {
    // Until a choice is made the shading is on for the clouds that need it.
    const EyeDomeState& state = renderer->eyeDome;
    event.Check(!state.chosen || state.on);
}
