// The frame's side of undo and unsaved edits: the title mark and the Edit menu's texts
// follow the edit journal; quitting with unsaved edits asks to save, discard or cancel,
// and saving asks for an .off file for each edited model.
#include <string>
#include <vector>

#include <wx/filename.h>

#include "engine/EditJournal.h"
#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "engine/UnsavedEdits.h"
#include "gui/GuiPch.h"
#include "gui/MainMenus.h"
#include "gui/StatusEcho.h"
#include "gui/wxVelmo_Main.h"
#include "model/velModel.h"

namespace {

// Sets the item's text when it changed; a trace line lets the session tests wait for it.
void showItem(wxMenuBar* bar, int id, std::string& shown, const std::string& text, const char* keys,
              bool enabled) {
    if (!bar || text == shown) return;
    shown = text;
    bar->SetLabel(id, wxString::FromUTF8(text.c_str()) + keys);
    bar->Enable(id, enabled);
    traceLine("menu: ", text.c_str());
}

wxString editedText(size_t count) {
    return count == 1 ? wxString("A model has edits that are not saved.")
                      : wxString::Format("%zu models have edits that are not saved.", count);
}

}  // namespace

void wxVelmo_Main::ShowEditState() {
    const std::string title = markedTitle(*engine, baseTitle_);
    if (title != shownTitle_) {
        shownTitle_ = title;
        SetTitle(wxString::FromUTF8(title.c_str()));
        traceLine("title: ", title.c_str());
    }
    wxMenuBar* bar = GetMenuBar();
    showItem(bar, IdUndo, shownUndo_, undoItemText(*engine), kUndoKeys,
             !engine->journal->undoLabel().empty());
    showItem(bar, IdRedo, shownRedo_, redoItemText(*engine), kRedoKeys,
             !engine->journal->redoLabel().empty());
}

bool wxVelmo_Main::SaveOrDiscardEdits() {
    const std::vector<size_t> slots = editedSlots(*engine);
    if (slots.empty()) return true;
    wxMessageDialog ask(this, editedText(slots.size()), "Unsaved edits",
                        wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING);
    ask.SetExtendedMessage("Save them as OFF files before quitting?");
    ask.SetYesNoCancelLabels("&Save...", "&Discard", "&Cancel");
    traceLine("dialog: ", "Unsaved edits");
    const int answer = ask.ShowModal();
    if (answer == wxID_NO) return true;
    if (answer != wxID_YES) return false;
    for (size_t slot : slots)
        if (!SaveEditedModel(slot)) return false;
    return true;
}

// False when the user cancelled or the file could not be written: quitting stops.
bool wxVelmo_Main::SaveEditedModel(size_t slot) {
    const velModel& model = *engine->models[slot];
    const wxFileName suggested(wxString::FromUTF8(suggestedSaveName(model, slot).c_str()));
    const wxString title = wxString::Format("Save model %zu as OFF", slot);
    wxFileDialog dialog(this, title, suggested.GetPath(), suggested.GetFullName(),
                        "OFF files (*.off)|*.off", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    traceLine("dialog: ", std::string(title.utf8_str()).c_str());
    if (dialog.ShowModal() != wxID_OK) return false;
    const std::string command = saveModelCommand(slot, std::string(dialog.GetPath().utf8_str()));
    if (!command.empty()) RunText(command.c_str());
    if (!engine->journal->edited(model)) return true;
    wxMessageBox(wxString::FromUTF8(("Model not saved: " + std::string(lastError())).c_str()),
                 "Unsaved edits", wxOK | wxICON_ERROR, this);
    return false;
}
