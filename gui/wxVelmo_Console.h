#pragma once
// The command console: an input line handed to the GUI's command thread, and a
// fixed-pitch area showing what the interpreter printed. Without an Engine the same
// window is a read-only text browser with an OK button. Both belong to the main window
// and open centred on it.
#include <string>

#include <wx/dialog.h>

class Engine;
class wxTextCtrl;
class wxButton;

class wxVelmo_Console : public wxDialog {
public:
    wxVelmo_Console(wxWindow* parent, Engine* engine, const wxString& title, const wxString& text);

    Engine* engine;
    wxTextCtrl* input = nullptr;  // console mode only
    wxButton* execButton = nullptr;
    wxButton* closeButton = nullptr;
    wxTextCtrl* output = nullptr;

    // The same steps as the buttons and keys, callable directly.
    void Execute();
    void Clear();
    void HelpForInput();   // F1
    void CompleteInput();  // F2

private:
    std::string Run(const std::string& text);
    void AppendOutput(const std::string& text);
    void ApplyCompletion(const std::string& result);

    void OnExec(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnTextChanged(wxCommandEvent& event);
    void OnTextEnter(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    bool changingInput = false;

    wxDECLARE_EVENT_TABLE();
};

class wxVelmo_LogBrowser : public wxVelmo_Console {
public:
    wxVelmo_LogBrowser(wxWindow* parent, const wxString& text, const wxString& title);
};
