/*
 * Runs a modal open or save dialog and gives the chosen path as UTF-8, or empty on cancel.
 */
#include "gui/AskPath.h"

#include "gui/GuiPch.h"

std::string askPath(wxWindow* parent, const char* title, const char* wildcard, bool save) {
    const long style =
        save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dialog(parent, title, "", "", wildcard, style);
    if (dialog.ShowModal() != wxID_OK) return {};
    return std::string(dialog.GetPath().utf8_str());
}
