// The File menu's dialogs: they call the Engine, the renderer or model 0 directly.
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/FitToModels.h"
#include "engine/MessageLog.h"
#include "engine/ModelFileFilter.h"
#include "gui/AskPath.h"
#include "gui/GuiPch.h"
#include "gui/MainMenus.h"
#include "gui/wxVelmo_Canvas.h"
#include "gui/wxVelmo_Main.h"
#include "gui/wxVelmo_Tree.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"
#include "nvm/NvmModelReader.h"
#include "render/velRenderer_AncientGL.h"

void wxVelmo_Main::OnOpenModel(wxCommandEvent&) {
    const std::string path = askPath(this, "Open model file", modelFileFilter().c_str(), false);
    if (path.empty()) return;
    InitOutput();
    ShowBusy(path);
    // The first model of a scene is brought into view, as files named on the command
    // line are: the camera at the origin sees nothing of a georeferenced survey.
    const bool first = engine->models.empty();
    fitAfterLoads_ = first;
    const bool loaded = engine->addModelFromFile(path.c_str());
    fitAfterLoads_ = false;
    if (!loaded) {
        engine->setStatus("Cannot load model '%s': '%s'", path.c_str(), lastError());
    } else {
        engine->setStatus("Loaded %s", path.c_str());
        if (first) fitToModels(*engine, FitHeading::Broadside);
    }
    ResyncTree();
    EnableOpenNvm();
}

void wxVelmo_Main::OnOpenNvm(wxCommandEvent&) {
    const std::string path = askPath(this, "Open NVM file", "NVM files (*.nvm)|*.nvm", false);
    if (path.empty()) return;
    if (!engine->models.empty() &&
        !loadModelNvm(*engine->models[0], engine->renderer, path.c_str(), 0))
        engine->setStatus("%s", lastError());
    tree->ResyncImages();
}

void wxVelmo_Main::OnSaveScreenshot(wxCommandEvent&) {
    const std::string path = askPath(this, "Save PNG file", "PNG files (*.png)|*.png", true);
    if (path.empty()) return;
    canvas->MakeCurrent();
    // The back buffer is undefined after a swap: draw the frame again before reading it.
    renderer->render(*engine);
    if (!renderer->capture(path.c_str()))
        engine->setStatus("Cannot save screenshot: %s", lastError());
}

void wxVelmo_Main::OnSaveProject(wxCommandEvent&) {
    const std::string path = askPath(this, "Save TXT project", "TXT files (*.txt)|*.txt", true);
    if (path.empty()) return;
    bool incomplete = false;
    if (engine->saveProject(path.c_str(), &incomplete)) return;
    if (incomplete) engine->setStatus("%s", lastError());
    else engine->setStatus("Cannot save project: %s", lastError());
}

void wxVelmo_Main::OnExecuteScript(wxCommandEvent&) {
    const std::string path = askPath(this, "Open TXT file", "TXT files (*.txt)|*.txt", false);
    if (path.empty()) return;
    engine->runScript(path.c_str());
    ResyncTree();
}
