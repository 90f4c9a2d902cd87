/*
 * Builds the matrix and point dialogs from a few shared helpers. Each number field gets a
 * validator bound to a double, the button row adds OK and Cancel with the standard ids, and fitTo
 * sizes and centres the result. The matrix dialog's validators point straight into the caller's
 * array. The point dialog copies the position into its own x, y and z and reads them back after
 * OK, and its OK button follows the name field on every change.
 */
#include "gui/wxVelmo_EditDialogs.h"

#include <limits>

#include <wx/valnum.h>

#include "engine/TreeCommands.h"
#include "gui/GuiPch.h"

// Expanded entries fill the width, so they carry no centring flag (the toolkit warns
// about the pair).
namespace {

// Digits after the point in each field; the default style keeps trailing zeros, so 1.5 shows as
// 1.500000.
constexpr int kDecimals = 6;

// Doubles limited to the float range, as the float fields they replace: the same text
// shown, the same entries refused.
wxFloatingPointValidator<double> numberValidator(double* value) {
    wxFloatingPointValidator<double> v(kDecimals, value, wxNUM_VAL_DEFAULT);
    // The largest float is about 3.4e38, so an entry such as 1e39 is refused.
    const double limit = std::numeric_limits<float>::max();
    v.SetRange(-limit, limit);
    return v;
}

wxTextCtrl* numberField(wxWindow* parent, double* value) {
    // The validator copies *value into the field when the dialog shows and back out after a valid
    // OK, so the pointed-to double must outlive the dialog.
    return new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                          numberValidator(value));
}

// The ids wxID_OK and wxID_CANCEL give the buttons the dialog's standard actions, so ShowModal
// returns one of those ids; the proportion 1 gives both buttons equal width.
wxBoxSizer* buttonRow(wxDialog* dialog, wxButton*& ok, wxButton*& cancel) {
    ok = new wxButton(dialog, wxID_OK, "OK");
    cancel = new wxButton(dialog, wxID_CANCEL, "Cancel");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(ok, 1);
    row->Add(cancel, 1);
    return row;
}

// Sized to the fields, and centred on the main window (without a window manager it
// would open at the screen's corner).
void fitTo(wxDialog* dialog, wxSizer* sizer) {
    dialog->SetSizer(sizer);
    // Fit gives the dialog the size its fields need, and SetSizeHints then keeps the user from
    // shrinking it below that size.
    sizer->Fit(dialog);
    sizer->SetSizeHints(dialog);
    if (dialog->GetParent()) dialog->CentreOnParent();
}

}  // namespace

wxVelmo_EditMatrix::wxVelmo_EditMatrix(wxWindow* parent, double* m, const wxString& title)
    : wxDialog(parent, -1, title, wxDefaultPosition, wxSize(250, 230)), matrix(m) {
    // Five columns, the row's label and then its four entries, with five-pixel gaps both ways.
    auto* grid = new wxGridSizer(5, 5, 5);
    const char* rowNames[3] = {"x", "y", "z"};
    for (int r = 0; r < 3; ++r) {
        grid->Add(new wxStaticText(this, wxID_ANY, rowNames[r]));
        for (int c = 0; c < 4; ++c) {
            // Field r*4+c edits element c*4+r of the column-major array: row y, column 3 is field
            // 7 and element 13, the y of the translation.
            fields[r * 4 + c] = numberField(this, &matrix[c * 4 + r]);
            grid->Add(fields[r * 4 + c]);
        }
    }
    wxBoxSizer* buttons = buttonRow(this, okButton, cancelButton);
    compose = new wxCheckBox(this, wxID_ANY, "Compose with current transform");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 1, wxEXPAND | wxTOP | wxBOTTOM, 10);
    column->Add(compose, 0, wxEXPAND, 0);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 10);
    fitTo(this, column);
}

wxVelmo_EditPoint::wxVelmo_EditPoint(wxWindow* parent, const double position[3],
                                     const wxString& title, const wxString& name)
    : wxDialog(parent, -1, title, wxDefaultPosition, wxSize(250, 230)),
      x(position[0]),
      y(position[1]),
      z(position[2]) {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Position");
    // The validators edit the dialog's own copies, so the caller's array is never written; callers
    // read x, y and z after OK.
    for (double* value : {&x, &y, &z})
        box->Add(numberField(box->GetStaticBox(), value), 0, wxALL, 10);
    auto* nameBox = new wxStaticBoxSizer(wxVERTICAL, this, "Point name");
    nameField = new wxTextCtrl(nameBox->GetStaticBox(), wxID_ANY, "");
    nameBox->Add(nameField, 1, wxEXPAND | wxALL, 10);
    nameField->Bind(wxEVT_TEXT, &wxVelmo_EditPoint::OnNameChanged, this);
    wxBoxSizer* buttons = buttonRow(this, okButton, cancelButton);
    // ChangeValue sends no text event, so OnNameChanged does not run here and EnableOk is called
    // by hand for the initial state.
    nameField->ChangeValue(name);
    EnableOk();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(box, 1, wxEXPAND | wxTOP | wxBOTTOM, 10);
    column->Add(nameBox, 1, wxEXPAND | wxTOP | wxBOTTOM, 10);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 10);
    fitTo(this, column);
}

void wxVelmo_EditPoint::OnNameChanged(wxCommandEvent& event) {
    // Skip lets the toolkit go on with its own handling of the text event.
    event.Skip();
    EnableOk();
}

void wxVelmo_EditPoint::EnableOk() {
    // The check runs on the UTF-8 form of the name, the form later passed to the engine, and OK
    // stays disabled while pointNameUsable refuses it.
    okButton->Enable(pointNameUsable(std::string(nameField->GetValue().utf8_str())));
}
