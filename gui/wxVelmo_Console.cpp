/*
 * A command console dialog and, with no engine, a read-only text browser built on the same layout.
 * With an engine, the input line's text goes to Engine::runText, and its last character selects
 * the request: a newline runs the line, '?' asks for help and a tab asks for completion. Typing
 * '?' or a tab triggers help or completion at once; F1, F2 and Tab do the same from the keyboard.
 * Everything appended to the output pane is also traced line by line.
 */
#include "gui/wxVelmo_Console.h"

#include <sstream>

#include "engine/Engine.h"
#include "gui/GuiPch.h"
#include "gui/StatusEcho.h"

namespace {
// Close and OK use wxID_OK instead, which the dialog's default handling takes as a request to
// close.
enum ConsoleId { IdExec = 1, IdInput = 2, IdClear = 3 };

// With --trace, what the console shows goes to standard error too, line by line.
void traceOutput(const std::string& text) {
    if (!traceEnabled()) return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Output with CRLF endings would otherwise leave a stray carriage return at the end of
        // each traced line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        traceLine("console: ", line.c_str());
    }
}
}  // namespace

// The char hook sees keys before the focused control does, so F1, F2 and Tab are caught whichever
// control has the focus.
wxBEGIN_EVENT_TABLE(wxVelmo_Console, wxDialog)
    EVT_BUTTON(IdExec, wxVelmo_Console::OnExec)
    EVT_BUTTON(IdClear, wxVelmo_Console::OnClear)
    EVT_TEXT(IdInput, wxVelmo_Console::OnTextChanged)
    EVT_TEXT_ENTER(IdInput, wxVelmo_Console::OnTextEnter)
    EVT_CHAR_HOOK(wxVelmo_Console::OnCharHook)
wxEND_EVENT_TABLE()

wxVelmo_Console::wxVelmo_Console(wxWindow* parent, Engine* eng, const wxString& title,
                                 const wxString& text)
    : wxDialog(parent, -1, title, wxDefaultPosition, wxSize(600, 400),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      engine(eng) {
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (engine) {
        input = new wxTextCtrl(panel, IdInput, "", wxDefaultPosition, wxDefaultSize,
                               wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB);
        execButton = new wxButton(panel, IdExec, "Exec");
        closeButton = new wxButton(panel, wxID_OK, "Close");
        row->Add(input, 8);
        row->Add(execButton, 1);
        row->Add(new wxButton(panel, IdClear, "Clear"), 1);
    } else {
        closeButton = new wxButton(panel, wxID_OK, "OK");
        // A browser is only read: Enter or Escape closes it at once.
        closeButton->SetDefault();
        closeButton->SetFocus();
    }
    row->Add(closeButton, 1);
    output =
        new wxTextCtrl(panel, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    output->SetFont(wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    output->SetEditable(false);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Only the output pane stretches; the button row keeps its height and sits at the right, each
    // with a 10-pixel margin above and below.
    column->Add(output, 1, wxEXPAND | wxTOP | wxBOTTOM, 10);
    column->Add(row, 0, wxALIGN_RIGHT | wxTOP | wxBOTTOM, 10);
    panel->SetSizer(column);
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    // Without a window manager a new window would open at the screen's corner, over the
    // main window's menu bar.
    if (parent) CentreOnParent();
}

wxVelmo_LogBrowser::wxVelmo_LogBrowser(wxWindow* parent, const wxString& text,
                                       const wxString& title)
    : wxVelmo_Console(parent, nullptr, title, text) {}

std::string wxVelmo_Console::Run(const std::string& text) { return engine->runText(text.c_str()); }

void wxVelmo_Console::AppendOutput(const std::string& text) {
    output->AppendText(wxString::FromUTF8(text.c_str()));
    traceOutput(text);
}

void wxVelmo_Console::Execute() {
    if (!engine) return;
    // The newline asks runText to execute the line, just as HelpForInput and CompleteInput end it
    // with '?' and a tab.
    const std::string line = std::string(input->GetValue().utf8_str()) + "\n";
    AppendOutput(Run(line));
    // ChangeValue sends no text event, so emptying the line does not reach OnTextChanged.
    input->ChangeValue("");
}

void wxVelmo_Console::Clear() {
    if (input) input->ChangeValue("");
    output->Clear();
}

void wxVelmo_Console::HelpForInput() {
    if (!engine) return;
    AppendOutput(Run(std::string(input->GetValue().utf8_str()) + "?"));
}

void wxVelmo_Console::CompleteInput() {
    if (!engine) return;
    ApplyCompletion(Run(std::string(input->GetValue().utf8_str()) + "\t"));
}

// For example, a prefix with one match comes back as the whole command and replaces the line, with
// the caret moved to its end.
void wxVelmo_Console::ApplyCompletion(const std::string& result) {
    // Several choices come back as a listing; a single one as the completed line.
    if (result.find('\n') != std::string::npos) {
        AppendOutput(result);
        return;
    }
    input->ChangeValue(wxString::FromUTF8(result.c_str()));
    input->SetInsertionPointEnd();
}

void wxVelmo_Console::OnExec(wxCommandEvent&) { Execute(); }

void wxVelmo_Console::OnTextEnter(wxCommandEvent&) { Execute(); }

void wxVelmo_Console::OnClear(wxCommandEvent&) { Clear(); }

void wxVelmo_Console::OnTextChanged(wxCommandEvent&) {
    // changingInput blocks re-entry while this handler rewrites the line.
    if (!engine || changingInput) return;
    const std::string text(input->GetValue().utf8_str());
    if (text.empty()) return;
    const char last = text.back();
    // Typing "view?" sends "view?" for help and leaves "view" in the line; "vi" plus a tab leaves
    // "vi" and asks for completion of "vi\t".
    const std::string head = text.substr(0, text.size() - 1);
    changingInput = true;
    if (last == '?') {
        AppendOutput(Run(text));
        input->ChangeValue(wxString::FromUTF8(head.c_str()));
        input->SetInsertionPointEnd();
    } else if (last == '\t') {
        input->ChangeValue(wxString::FromUTF8(head.c_str()));
        ApplyCompletion(Run(head + "\t"));
    }
    changingInput = false;
}

void wxVelmo_Console::OnCharHook(wxKeyEvent& event) {
    if (engine && event.GetKeyCode() == WXK_F1) {
        HelpForInput();
    } else if (engine && event.GetKeyCode() == WXK_F2) {
        CompleteInput();
    } else if (engine && event.GetKeyCode() == WXK_TAB && !event.HasAnyModifiers() &&
               FindFocus() == input) {
        // Some toolkits move the focus on Tab before the input line ever sees the
        // character; completing here keeps Tab a completion key everywhere.
        CompleteInput();
    } else {
        // Every other key, and every key in a browser, continues to default handling, such as
        // Escape closing the dialog.
        event.Skip();
    }
}
