#pragma once
// The program's only top-level window: builds the renderer, the Engine and the command
// thread, holds the model tree, the 3-D canvas and the console, turns menu choices into
// command text and runs the start-up script when it is first shown.
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "engine/DragDispatch.h"
#include "gui/KeyTables.h"
#include "render/LoadPreview.h"

class Engine;
class EngineWiring;
class velRenderer_AncientGL;
class wxMenu;
class wxVelmo_Canvas;
class wxVelmo_Tree;
class wxVelmo_Console;

class wxVelmo_Main : public wxFrame {
public:
    wxVelmo_Main(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~wxVelmo_Main() override;

    // One-time start of timers and OpenGL; the start-up script and the command-line
    // files follow from the event loop. Later calls do nothing.
    void InitOutput();
    // The canvas has shown a frame: the start-up may begin.
    void CanvasShown();
    void KeyAction(int code, int mode, bool shift);
    // Whether any of the four key tables binds the code.
    bool BindsKey(int code) const;
    void LeftDragAction(int dx, int dy, bool shift);
    void RightDragAction(int x, int y, int pressX, int pressY, int dx, int dy, bool shift);
    // A mouse button went down / came up on the canvas: an edit of a model with the
    // mouse becomes one command at each release (see ModelDragEdit).
    void DragStarted();
    void DragFinished();
    // Runs command text on the GUI's command thread; returns what it printed.
    std::string RunText(const char* text);

    // Files named on the command line, loaded after the start-up script.
    std::vector<std::string> startupFiles;

    // Owned below; kept as plain pointers for the handlers.
    Engine* engine = nullptr;
    velRenderer_AncientGL* renderer = nullptr;
    wxVelmo_Canvas* canvas = nullptr;
    wxVelmo_Tree* tree = nullptr;
    wxVelmo_Console* console = nullptr;
    wxMenu* fileMenu = nullptr;
    bool outputStarted = false;
    KeyCommandTable* keyTables = nullptr;  // four tables, see KeyTableIndex
    wxTimer* statusTimer = nullptr;
    // True while a long load or computation lets the window repaint: handlers that would
    // reach the Engine or the models (timers, canvas painting) wait until it is over.
    bool repaintingOnly = false;
    // True while the canvas paints: work it starts (a drawing list compiled for the frame)
    // must not run the event loop inside a paint handler.
    bool insidePaint = false;

private:
    ModelDragEdit modelDrag;
    void BuildEngine();
    void BuildPanel();
    void ReleaseEngine();
    // Runs the start-up script and loads the command-line files (MainStartup.cpp).
    void RunStartup();
    // Starts the start-up when the window has not painted for a while after its show.
    void StartupTick();
    // Loads the command-line files and, when `fit`, brings them into view.
    void LoadStartupFiles(bool fit);
    // The one place that acts once every file named on the command line has been loaded
    // (or has failed): with fit, it brings the models into view.
    void StartupLoadsFinished(bool fit);
    void EnableOpenNvm();
    // Says in the status line that the file is being loaded, before the load blocks.
    void ShowBusy(const std::string& path);
    void ResyncTree();
    // Progress of long work in the status line, and the window's paint and size events
    // handled meanwhile (see MainProgress.cpp).
    static void ProgressHookThunk(void* frame, const char* step, const char* subject,
                                  double fraction);
    void ShowProgress(const char* step, const char* subject, double fraction);
    // Draws the records of the model being loaded, when a picture is due.
    void ShowLoadPicture();
    // Draws it, looking at the records when the loads end with a fit.
    bool DrawLoadPicture(const LoadPreviewRecords& records);
    void YieldForRepaint();

    void OnOpenModel(wxCommandEvent& event);
    void OnOpenNvm(wxCommandEvent& event);
    void OnExecuteScript(wxCommandEvent& event);
    void OnSaveScreenshot(wxCommandEvent& event);
    void OnSaveProject(wxCommandEvent& event);
    void OnLogLevel(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnCommandMenu(wxCommandEvent& event);
    void OnFitModels(wxCommandEvent& event);
    void OnAutoDetail(wxCommandEvent& event);
    void OnBlendPhotos(wxCommandEvent& event);
    void OnUpdateBlendPhotos(wxUpdateUIEvent& event);
    void OnEyeDome(wxCommandEvent& event);
    void OnEyeDomeUpdate(wxUpdateUIEvent& event);
    void OnStatusTimer(wxTimerEvent& event);
    void OnShow(wxShowEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnClose(wxCloseEvent& event);
    void ShowMessageLog();
    // Unsaved edits (MainEdits.cpp): the title mark and the Edit menu's texts, kept current
    // from the status timer, and the question on quitting.
    void ShowEditState();
    bool SaveOrDiscardEdits();
    bool SaveEditedModel(size_t slot);
    std::string baseTitle_, shownTitle_, shownUndo_, shownRedo_;

    // A close asked for during long work, done once the work is over.
    bool closeAfterWork_ = false;
    // Set by InitOutput until RunStartup has been called.
    bool startupDue_ = false;
    // Status ticks since the start-up became due.
    int startupTicks_ = 0;
    // While the command-line files load: whether they will be brought into view at the
    // end, so that the pictures meanwhile look at the records read so far.
    bool fitAfterLoads_ = false;
    LoadPreviewPacing previewPacing_;
    const void* previewedModel_ = nullptr;

    std::unique_ptr<velRenderer_AncientGL> ownedRenderer_;
    std::unique_ptr<EngineWiring> wiring_;

    wxDECLARE_EVENT_TABLE();
};
