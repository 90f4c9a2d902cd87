#pragma once
// The OpenGL window the renderer draws into. Its event handlers only record input; a
// 40 ms timer repeats the held key, applies the summed mouse drag and redraws when the
// Engine asks for it.
#include <wx/glcanvas.h>
#include <wx/timer.h>

class wxVelmo_Main;

class wxVelmo_Canvas : public wxGLCanvas {
public:
    wxVelmo_Canvas(wxWindow* parent, wxVelmo_Main* frame);
    ~wxVelmo_Canvas() override;

    void Redraw();
    // Makes the GL context current on this canvas (false before the window exists).
    bool MakeCurrent();
    void StartTimer(int milliseconds);

    int heldKey = 0;
    int pressX = 0, pressY = 0;
    int dragX = 0, dragY = 0;
    int lastX = 0, lastY = 0;

private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnButtonDown(wxMouseEvent& event);
    void ApplyDrag();

    wxVelmo_Main* frame;
    wxGLContext* context;
    wxTimer timer;

    wxDECLARE_EVENT_TABLE();
};
