#pragma once
// The OpenGL window the renderer draws into. Its event handlers only record input (see
// CanvasInput for the rules that keep it true at any frame time); a 40 ms timer steps
// the held key, applies the drag and asks for a repaint, which the toolkit runs once the
// events queued so far are handled. While the view moves, frames are drawn at the
// automatic level of detail.
#include <wx/glcanvas.h>
#include <wx/timer.h>

#include "gui/CanvasInput.h"
#include "render/AutoDetail.h"
#include "render/LoadPreview.h"

class wxVelmo_Main;

class wxVelmo_Canvas : public wxGLCanvas {
public:
    wxVelmo_Canvas(wxWindow* parent, wxVelmo_Main* frame);
    ~wxVelmo_Canvas() override;

    // Draws a frame now.
    void Redraw();
    // Draws a picture of a load under way now (render/LoadPreview.h); false when the
    // canvas cannot draw yet.
    bool DrawLoadPreview(const LoadPreviewRecords& records);
    // Readies the renderer for the pictures of a load to come.
    void PrepareLoadPictures();
    // Makes the GL context current on this canvas (false before the window exists).
    bool MakeCurrent();
    void StartTimer(int milliseconds);

    CanvasInput input;
    AutoDetail detail;

private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void StepHeldKey(double now);
    void ApplyDrag(const DragStep& step, double now);
    // The release of a drag's button: the rest of the drag, then the detail comes back.
    void EndDrag(DragButton button, wxMouseEvent& event);
    void ChooseDetail(double now);
    int ViewsPerFrame() const;
    void PrepareMoving();

    wxVelmo_Main* frame;
    wxGLContext* context;
    wxTimer timer;

    wxDECLARE_EVENT_TABLE();
};
