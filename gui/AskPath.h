#pragma once
// The file dialogs of the menus and the tree: one place that turns a chosen path into
// UTF-8 and asks before overwriting.
#include <string>

class wxWindow;

// The chosen path as UTF-8, or empty when the user cancelled.
std::string askPath(wxWindow* parent, const char* title, const char* wildcard, bool save);
