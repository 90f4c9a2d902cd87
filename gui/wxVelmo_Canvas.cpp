#include "gui/wxVelmo_Canvas.h"

#include "engine/Engine.h"
#include "gui/GuiPch.h"
#include "gui/wxVelmo_Main.h"
#include "render/velRenderer_AncientGL.h"

namespace {

constexpr int kCanvasTimerId = 101;

const int kGlAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};

bool shiftDown() { return wxGetKeyState(WXK_SHIFT); }

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(wxVelmo_Canvas, wxGLCanvas)
    EVT_PAINT(wxVelmo_Canvas::OnPaint)
    EVT_KEY_DOWN(wxVelmo_Canvas::OnKeyDown)
    EVT_KEY_UP(wxVelmo_Canvas::OnKeyUp)
    EVT_SIZE(wxVelmo_Canvas::OnSize)
    EVT_TIMER(kCanvasTimerId, wxVelmo_Canvas::OnTimer)
    EVT_MOTION(wxVelmo_Canvas::OnMotion)
    EVT_LEFT_DOWN(wxVelmo_Canvas::OnButtonDown)
    EVT_RIGHT_DOWN(wxVelmo_Canvas::OnButtonDown)
wxEND_EVENT_TABLE()
// clang-format on

wxVelmo_Canvas::wxVelmo_Canvas(wxWindow* parent, wxVelmo_Main* owner)
    : wxGLCanvas(parent, wxID_ANY, kGlAttributes, wxDefaultPosition, wxDefaultSize, 0,
                 "GL Canvas"),
      frame(owner),
      context(new wxGLContext(this)),
      timer(this, kCanvasTimerId) {}

wxVelmo_Canvas::~wxVelmo_Canvas() {
    timer.Stop();
    delete context;
}

bool wxVelmo_Canvas::MakeCurrent() {
    if (!IsShownOnScreen()) return false;
    return SetCurrent(*context);
}

void wxVelmo_Canvas::StartTimer(int milliseconds) { timer.Start(milliseconds); }

void wxVelmo_Canvas::Redraw() {
    // Before the window is realised there is no drawable; a later paint draws instead.
    if (!MakeCurrent()) return;
    frame->renderer->render(*frame->engine);
    frame->engine->redraw = 0;
    SwapBuffers();
}

void wxVelmo_Canvas::OnPaint(wxPaintEvent&) {
    // The toolkit requires the paint device context inside a paint handler, even though
    // OpenGL draws past it.
    wxPaintDC dc(this);
    Redraw();
}

void wxVelmo_Canvas::OnKeyDown(wxKeyEvent& event) {
    heldKey = event.GetKeyCode();
    frame->KeyAction(heldKey, 0, shiftDown());
    // Keys the canvas does not bind go on to the menu accelerators ("+", "{", Ctrl+Q...);
    // bound ones stop here so that one press never acts twice.
    if (!frame->BindsKey(heldKey)) event.Skip();
}

void wxVelmo_Canvas::OnKeyUp(wxKeyEvent&) { heldKey = 0; }

void wxVelmo_Canvas::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    frame->renderer->resize(static_cast<unsigned>(std::max(size.x, 0)),
                            static_cast<unsigned>(std::max(size.y, 0)));
    frame->engine->redraw = 1;
    event.Skip();
}

void wxVelmo_Canvas::OnTimer(wxTimerEvent&) {
    if (heldKey != 0) frame->KeyAction(heldKey, 1, shiftDown());
    ApplyDrag();
    dragX = dragY = 0;
    if (frame->engine->redraw) Redraw();
}

void wxVelmo_Canvas::ApplyDrag() {
    const wxMouseState mouse = wxGetMouseState();
    const bool left = mouse.LeftIsDown(), right = mouse.RightIsDown();
    if ((left && right) || mouse.MiddleIsDown()) return;
    if (left)
        frame->LeftDragAction(dragX, dragY, shiftDown());
    else if (right)
        frame->RightDragAction(lastX, lastY, pressX, pressY, dragX, dragY, shiftDown());
}

void wxVelmo_Canvas::OnMotion(wxMouseEvent& event) {
    const wxMouseState mouse = wxGetMouseState();
    if (!mouse.LeftIsDown() && !mouse.RightIsDown()) return;
    const wxPoint p = event.GetPosition();
    dragX += p.x - lastX;
    dragY += p.y - lastY;
    lastX = p.x;
    lastY = p.y;
}

void wxVelmo_Canvas::OnButtonDown(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    pressX = lastX = p.x;
    pressY = lastY = p.y;
    SetFocus();
}
