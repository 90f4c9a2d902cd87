#pragma once
// The two small modal dialogs of the model tree. Both edit real coordinates the caller
// owns (see engine/TreeCommands.h) through the toolkit's number validators (six decimals,
// the whole finite float range), which write the values into the fields when shown and
// back after a valid OK; an entry that is no number or lies outside the range keeps the
// dialog open. The values are doubles, so that a northing of millions keeps its
// millimetres on the way through.
#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxTextCtrl;

// Rows x, y and z (with the translation column) of a column-major 4x4 matrix.
class wxVelmo_EditMatrix : public wxDialog {
public:
    wxVelmo_EditMatrix(wxWindow* parent, double* matrix, const wxString& title);

    double* matrix;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    wxCheckBox* compose = nullptr;  // "Compose with current transform"
    wxTextCtrl* fields[12] = {};    // row by row: x0 x1 x2 x3 y0 ...
};

// A named point: its position and its name; OK only while the name is one word (not
// empty, no blanks), so that commands and saved projects can name the point.
class wxVelmo_EditPoint : public wxDialog {
public:
    wxVelmo_EditPoint(wxWindow* parent, const double position[3], const wxString& title,
                      const wxString& name);

    double x, y, z;
    wxTextCtrl* nameField = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;

private:
    void OnNameChanged(wxCommandEvent& event);
    void EnableOk();
};
