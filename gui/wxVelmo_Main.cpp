#include "gui/wxVelmo_Main.h"

#include "engine/Engine.h"
#include "engine/EngineWiring.h"
#include "engine/FitToModels.h"
#include "engine/MessageLog.h"
#include "gui/GuiPch.h"
#include "gui/MainMenus.h"
#include "gui/StatusEcho.h"
#include "gui/wxVelmo_Canvas.h"
#include "gui/wxVelmo_Console.h"
#include "gui/wxVelmo_Splitter.h"
#include "gui/wxVelmo_Tree.h"
#include "model/Progress.h"
#include "model/velModel.h"
#include "render/velRenderer_AncientGL.h"

namespace {
constexpr int kStatusTimerId = 100;
constexpr int kTickMs = 40;
}  // namespace

wxBEGIN_EVENT_TABLE(wxVelmo_Main, wxFrame)
    EVT_MENU(IdOpenModel, wxVelmo_Main::OnOpenModel)
    EVT_MENU(IdOpenNvm, wxVelmo_Main::OnOpenNvm)
    EVT_MENU(IdExecuteScript, wxVelmo_Main::OnExecuteScript)
    EVT_MENU(IdSaveScreenshot, wxVelmo_Main::OnSaveScreenshot)
    EVT_MENU(IdSaveProject, wxVelmo_Main::OnSaveProject)
    EVT_MENU_RANGE(IdLogLevel0, IdLogLevel2, wxVelmo_Main::OnLogLevel)
    EVT_MENU(wxID_EXIT, wxVelmo_Main::OnExit)
    EVT_MENU(wxID_ABOUT, wxVelmo_Main::OnAbout)
    EVT_MENU(IdFitModels, wxVelmo_Main::OnFitModels)
    EVT_MENU(IdAutoDetail, wxVelmo_Main::OnAutoDetail)
    EVT_MENU(IdBlendPhotos, wxVelmo_Main::OnBlendPhotos)
    EVT_UPDATE_UI(IdBlendPhotos, wxVelmo_Main::OnUpdateBlendPhotos)
    EVT_MENU(IdEyeDome, wxVelmo_Main::OnEyeDome)
    EVT_UPDATE_UI(IdEyeDome, wxVelmo_Main::OnEyeDomeUpdate)
    EVT_MENU(wxID_ANY, wxVelmo_Main::OnCommandMenu)
    EVT_TIMER(kStatusTimerId, wxVelmo_Main::OnStatusTimer)
    EVT_SHOW(wxVelmo_Main::OnShow)
    EVT_SET_FOCUS(wxVelmo_Main::OnFocus)
    EVT_CLOSE(wxVelmo_Main::OnClose)
wxEND_EVENT_TABLE()

wxVelmo_Main::wxVelmo_Main(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, -1, title, pos, size, wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS) {
    baseTitle_ = shownTitle_ = std::string(title.utf8_str());
    keyTables = new KeyCommandTable[4];
    statusTimer = new wxTimer();
    resetLog();
    BuildEngine();
    BuildPanel();
    // A tenth of a second: the first picture of a large scan comes soon after the load
    // has begun (a load that takes less is over before a picture would help).
    setProgressHook(&wxVelmo_Main::ProgressHookThunk, this, 0.1);
    fillDefaultKeyTables(keyTables);
    SetMenuBar(buildMainMenuBar(fileMenu));
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0);
    SetStatusText("Ready!");
    statusTimer->SetOwner(this, kStatusTimerId);
    console = new wxVelmo_Console(this, engine, "Velmo engine console", "");
}

wxVelmo_Main::~wxVelmo_Main() {
    setProgressHook(nullptr, nullptr);
    statusTimer->Stop();
    delete statusTimer;
    delete[] keyTables;
    ReleaseEngine();
}

void wxVelmo_Main::ReleaseEngine() {
    // Models hand their display lists back while the canvas's context is still current;
    // the child windows go next, so that no tree or canvas handler can run on a half
    // released Engine, and the renderer goes last.
    if (canvas) canvas->MakeCurrent();
    engine->models.clear();
    DestroyChildren();
    canvas = nullptr;
    tree = nullptr;
    wiring_.reset();
    ownedRenderer_.reset();
}

void wxVelmo_Main::BuildEngine() {
    logLine(2, "Constructing renderer...");
    ownedRenderer_ = std::make_unique<velRenderer_AncientGL>();
    renderer = ownedRenderer_.get();
    wiring_ = std::make_unique<EngineWiring>(*renderer);
    engine = &wiring_->engine;
    const wxSize size = GetClientSize();
    renderer->resize(static_cast<unsigned>(std::max(size.x, 0)),
                     static_cast<unsigned>(std::max(size.y, 0)));
    engine->redraw = 1;
}

void wxVelmo_Main::BuildPanel() {
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* split = new wxVelmo_Splitter(panel);
    tree = new wxVelmo_Tree(split, engine);
    canvas = new wxVelmo_Canvas(split, this);
    split->SplitTreeAndView(tree, canvas);
    tree->onWantWidth = [split](int pixels) { split->WantTreeWidth(pixels); };
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(split, 1, wxEXPAND);
    panel->SetSizer(row);
    auto* frameSizer = new wxBoxSizer(wxHORIZONTAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizer(frameSizer);
}

void wxVelmo_Main::InitOutput() {
    if (outputStarted) return;
    outputStarted = true;
    statusTimer->Start(kTickMs);
    canvas->MakeCurrent();
    renderer->initGL();
    canvas->StartTimer(kTickMs);
    logLine(0, "Output initialized");
    canvas->SetFocus();
    // The start-up script and the command-line files run from the event loop once the
    // window is on screen (see MainStartup.cpp).
    startupDue_ = true;
}

void wxVelmo_Main::LoadStartupFiles(bool fit) {
    std::string failure;
    for (const std::string& path : startupFiles) {
        ShowBusy(path);
        if (!engine->addModelFromFile(path.c_str())) {
            // The command-line user sees neither console nor log: say it where they look.
            logLine(0, "Cannot load model '%s': '%s'", path.c_str(), lastError());
            failure = "Cannot load model '" + path + "': '" + lastError() + "'";
        } else {
            engine->setStatus("Loaded %s", path.c_str());
        }
    }
    StartupLoadsFinished(fit && !startupFiles.empty());
    if (!failure.empty()) engine->setStatus("%s", failure.c_str());
}

void wxVelmo_Main::StartupLoadsFinished(bool fit) {
    // Models named on the command line are brought into view unless a start-up script
    // placed the camera itself: a survey far from the origin is otherwise nowhere to be
    // seen, and a long passage is first seen across the view.
    if (fit && !engine->models.empty()) fitToModels(*engine, FitHeading::Broadside);
}

void wxVelmo_Main::ShowBusy(const std::string& path) {
    // Loading runs on this thread: paint the status line now, or it would show only
    // once the load is over.
    SetStatusText(wxString::FromUTF8(("Loading " + path + "...").c_str()), 0);
    if (wxStatusBar* bar = GetStatusBar()) bar->Update();
}

void wxVelmo_Main::EnableOpenNvm() {
    if (!engine->models.empty()) fileMenu->Enable(IdOpenNvm, true);
}

void wxVelmo_Main::ResyncTree() {
    tree->ResyncModels();
    tree->ResyncImages();
}

std::string wxVelmo_Main::RunText(const char* text) { return engine->runText(text); }

void wxVelmo_Main::OnStatusTimer(wxTimerEvent&) {
    if (repaintingOnly) return;
    if (closeAfterWork_) {
        closeAfterWork_ = false;
        Close();
        return;
    }
    StartupTick();
    tree->FollowActiveCamera();
    ShowEditState();
    if (!engine->statusChanged) return;
    engine->statusChanged = false;
    // statusText is a fixed buffer: never read past it even if a writer left no zero.
    const std::string text(engine->statusText,
                           strnlen(engine->statusText, sizeof engine->statusText));
    SetStatusText(wxString::FromUTF8(text.c_str()), 0);
    traceLine("status: ", text.c_str());
}

void wxVelmo_Main::OnShow(wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) InitOutput();
}

void wxVelmo_Main::OnFocus(wxFocusEvent& event) {
    event.Skip();
    InitOutput();
}

void wxVelmo_Main::OnClose(wxCloseEvent& event) {
    // The load or computation under way still uses the Engine: the window closes once
    // it is over (at the next status tick).
    if (repaintingOnly && event.CanVeto()) {
        event.Veto();
        closeAfterWork_ = true;
        return;
    }
    if (event.CanVeto() && !SaveOrDiscardEdits()) {
        event.Veto();
        return;
    }
    if (console) {
        console->Destroy();
        console = nullptr;
    }
    Destroy();
}

// Quit may be refused: by a load under way, or at the question about unsaved edits.
void wxVelmo_Main::OnExit(wxCommandEvent&) { Close(false); }

void wxVelmo_Main::OnAbout(wxCommandEvent&) {
    wxMessageBox("VELMO - a viewer and editor for 3-D cave surveys\nVersion 2.0.0", "About Velmo",
                 wxOK | wxICON_INFORMATION, this);
}

void wxVelmo_Main::OnLogLevel(wxCommandEvent& event) {
    const unsigned level = static_cast<unsigned>(event.GetId() - IdLogLevel0);
    setLogLevel(level);
    logLine(0, "Logging level set to %u", level);
}

void wxVelmo_Main::OnCommandMenu(wxCommandEvent& event) {
    InitOutput();
    const int id = event.GetId();
    if (const char* text = menuCommandText(id)) {
        RunText(text);
        if (id == IdUndo || id == IdRedo) ResyncTree();  // saved points may come or go
        if (id == IdReprojectPixel || id == IdFindSelection) tree->ResyncImages();
    } else if (id == IdMessageLog) {
        ShowMessageLog();
    } else if (id == IdConsole) {
        if (console) {
            // Built before the frame had its size: centred on it as it is now.
            if (!console->IsShown()) console->CentreOnParent();
            console->Show(true);
            console->Raise();
            if (console->input) console->input->SetFocus();
        }
    }
}

void wxVelmo_Main::ShowMessageLog() {
    std::string text;
    const uint32_t n = heldLines();
    for (uint32_t i = 0; i < n; ++i) {
        text += heldLine(i);
        text += '\n';
    }
    auto* browser = new wxVelmo_LogBrowser(this, wxString::FromUTF8(text.c_str()), "Browse logs");
    browser->ShowModal();
    browser->Destroy();
}
