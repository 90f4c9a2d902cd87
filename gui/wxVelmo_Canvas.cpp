#include "gui/wxVelmo_Canvas.h"

#include <chrono>
#include <cstdio>

#include "engine/Engine.h"
#include "gui/GuiPch.h"
#include "gui/StatusEcho.h"
#include "gui/wxVelmo_Main.h"
#include "render/velRenderer_AncientGL.h"

namespace {

constexpr int kCanvasTimerId = 101;

const int kGlAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};

bool shiftDown() { return wxGetKeyState(WXK_SHIFT); }

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Wall-clock milliseconds for the trace, so that a script can compare them with the
// times at which it pressed and released keys.
double wallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

PointerEvent pointerOf(const wxMouseEvent& event) {
    PointerEvent p;
    const wxPoint at = event.GetPosition();
    p.x = at.x;
    p.y = at.y;
    p.left = event.LeftIsDown();
    p.right = event.RightIsDown();
    p.middle = event.MiddleIsDown();
    p.shift = event.ShiftDown();
    return p;
}

}  // namespace

wxBEGIN_EVENT_TABLE(wxVelmo_Canvas, wxGLCanvas)
    EVT_PAINT(wxVelmo_Canvas::OnPaint)
    EVT_KEY_DOWN(wxVelmo_Canvas::OnKeyDown)
    EVT_KEY_UP(wxVelmo_Canvas::OnKeyUp)
    EVT_SIZE(wxVelmo_Canvas::OnSize)
    EVT_TIMER(kCanvasTimerId, wxVelmo_Canvas::OnTimer)
    EVT_MOTION(wxVelmo_Canvas::OnMotion)
    EVT_LEFT_DOWN(wxVelmo_Canvas::OnLeftDown)
    EVT_RIGHT_DOWN(wxVelmo_Canvas::OnRightDown)
    // The toolkit turns the second of two quick presses into a double click and sends no
    // press for it: it still starts a drag.
    EVT_LEFT_DCLICK(wxVelmo_Canvas::OnLeftDown)
    EVT_RIGHT_DCLICK(wxVelmo_Canvas::OnRightDown)
    EVT_LEFT_UP(wxVelmo_Canvas::OnLeftUp)
    EVT_RIGHT_UP(wxVelmo_Canvas::OnRightUp)
wxEND_EVENT_TABLE()

wxVelmo_Canvas::wxVelmo_Canvas(wxWindow* parent, wxVelmo_Main* owner)
    : wxGLCanvas(parent, wxID_ANY, kGlAttributes, wxDefaultPosition, wxDefaultSize, 0, "GL Canvas"),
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

int wxVelmo_Canvas::ViewsPerFrame() const {
    return frame->renderer->viewMode == ViewFourview ? 4 : 1;
}

void wxVelmo_Canvas::Redraw() {
    // Before the window is realised there is no drawable; a later paint draws instead.
    if (!MakeCurrent()) return;
    velRenderer_AncientGL& renderer = *frame->renderer;
    const double start = nowMs();
    renderer.render(*frame->engine);
    frame->engine->redraw = 0;
    SwapBuffers();
    // The frame's true cost is known only once the GL has finished it.
    glFinish();
    const double end = nowMs();
    const double took = end - start;
    if (detail.moving(start)) detail.frameShown(end);
    const double elements = drawnElements(frame->engine->models, renderer.autoRate);
    // The eye-dome pass costs the same whatever the level: left out of the cost of an
    // element, or a slow pass would thin the points to almost nothing while moving.
    if (renderer.listsCompiledInFrame == 0)
        detail.frameDrawn(elements * ViewsPerFrame(), took - renderer.eyeDomeMsInFrame);
    if (renderer.autoRate == 0) PrepareMoving();
    if (traceEnabled()) {
        char text[192];
        std::snprintf(text, sizeof text,
                      "at %.0f took %.1f ms level %u elements %.0f eye-dome %.1f ms", wallMs(),
                      took, renderer.autoRate, elements, renderer.eyeDomeMsInFrame);
        traceLine("frame: ", text);
    }
}

void wxVelmo_Canvas::PrepareLoadPictures() {
    if (MakeCurrent()) frame->renderer->prepareSplatting();
}

bool wxVelmo_Canvas::DrawLoadPreview(const LoadPreviewRecords& records) {
    if (!MakeCurrent()) return false;
    const double start = nowMs();
    frame->renderer->drawLoadPreview(frame->engine->models, records);
    SwapBuffers();
    glFinish();
    if (traceEnabled()) {
        char text[160];
        std::snprintf(text, sizeof text, "at %.0f took %.1f ms records %u stride %u", wallMs(),
                      nowMs() - start, records.count, records.stride);
        traceLine("preview: ", text);
    }
    return true;
}

void wxVelmo_Canvas::PrepareMoving() {
    // After a full frame is on screen, the coarse lists the next movement will want are
    // compiled, once the events waiting now are handled: a large scan's first step then
    // moves at once.
    const double full = drawnElements(frame->engine->models, 0) * ViewsPerFrame();
    const uint32_t level = detail.levelFor(full);
    if (level == 0) return;
    CallAfter([this, level] {
        if (!frame->repaintingOnly && MakeCurrent())
            frame->renderer->prepareCoarseLists(frame->engine->models, level);
    });
}

void wxVelmo_Canvas::OnPaint(wxPaintEvent&) {
    // The toolkit requires the paint device context inside a paint handler, even though
    // OpenGL draws past it.
    wxPaintDC dc(this);
    // A load may be filling a model that is in the scene: the last frame stays.
    if (frame->repaintingOnly) return;
    frame->insidePaint = true;
    Redraw();
    frame->insidePaint = false;
    frame->CanvasShown();
}

void wxVelmo_Canvas::OnKeyDown(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    input.keyDown(code, nowMs());
    // The event's own Shift: a press handled late must not take a later Shift state.
    frame->KeyAction(code, 0, event.ShiftDown());
    // Keys the canvas does not bind go on to the menu accelerators ("+", "{", Ctrl+Q...);
    // bound ones stop here so that one press never acts twice.
    if (!frame->BindsKey(code)) event.Skip();
}

void wxVelmo_Canvas::OnKeyUp(wxKeyEvent&) {
    if (input.heldKey() != 0) detail.released(nowMs());
    input.keyUp();
}

void wxVelmo_Canvas::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    frame->renderer->resize(static_cast<unsigned>(std::max(size.x, 0)),
                            static_cast<unsigned>(std::max(size.y, 0)));
    frame->engine->redraw = 1;
    event.Skip();
}

void wxVelmo_Canvas::OnTimer(wxTimerEvent&) {
    if (frame->repaintingOnly) return;
    const double now = nowMs();
    StepHeldKey(now);
    ApplyDrag(input.takeTick(), now);
    ChooseDetail(now);
    // Painting waits until the events queued behind the last frame are handled, so a
    // slow frame never lets key repeats and motion pile up.
    if (frame->engine->redraw) Refresh(false);
}

void wxVelmo_Canvas::StepHeldKey(double now) {
    const int code = input.heldKey();
    if (code == 0) return;
    // Only a key that runs something is asked about: the live keyboard says whether it
    // is still down, whatever repeats are still queued.
    const bool bound = frame->BindsKey(code);
    const int steps = input.holdSteps(now, bound && wxGetKeyState(static_cast<wxKeyCode>(code)));
    const bool shift = shiftDown();
    for (int i = 0; i < steps; ++i) frame->KeyAction(code, 1, shift);
    if (input.heldKey() == 0) detail.released(now);
    if (steps == 0) return;
    detail.moved(now);
    if (traceEnabled()) {
        char text[64];
        std::snprintf(text, sizeof text, "at %.0f steps %d", wallMs(), steps);
        traceLine("key: ", text);
    }
}

void wxVelmo_Canvas::ApplyDrag(const DragStep& step, double now) {
    if (step.button == DragButton::None) return;
    if (step.dx != 0 || step.dy != 0) detail.moved(now);
    if (step.button == DragButton::Left) frame->LeftDragAction(step.dx, step.dy, step.shift);
    else
        frame->RightDragAction(step.x, step.y, step.pressX, step.pressY, step.dx, step.dy,
                               step.shift);
}

void wxVelmo_Canvas::ChooseDetail(double now) {
    velRenderer_AncientGL& renderer = *frame->renderer;
    uint32_t level = 0;
    if (detail.moving(now)) {
        const double full = drawnElements(frame->engine->models, 0) * ViewsPerFrame();
        // Within one movement the level only gets coarser: stepping back and forth
        // would recompile the coarse lists on every frame.
        level = std::max(renderer.autoRate, detail.levelFor(full));
    }
    if (level == renderer.autoRate) return;
    renderer.autoRate = level;
    frame->engine->redraw = 1;
}

void wxVelmo_Canvas::OnMotion(wxMouseEvent& event) { input.motion(pointerOf(event)); }

void wxVelmo_Canvas::OnLeftDown(wxMouseEvent& event) {
    // Only a press that starts a drag (not the second button of a chord) marks what an
    // edit with the mouse is compared with at the release.
    if (!input.dragging()) frame->DragStarted();
    input.buttonDown(DragButton::Left, pointerOf(event));
    SetFocus();
}

void wxVelmo_Canvas::OnRightDown(wxMouseEvent& event) {
    if (!input.dragging()) frame->DragStarted();
    input.buttonDown(DragButton::Right, pointerOf(event));
    SetFocus();
}

void wxVelmo_Canvas::OnLeftUp(wxMouseEvent& event) { EndDrag(DragButton::Left, event); }

void wxVelmo_Canvas::OnRightUp(wxMouseEvent& event) { EndDrag(DragButton::Right, event); }

void wxVelmo_Canvas::EndDrag(DragButton button, wxMouseEvent& event) {
    const double now = nowMs();
    const DragStep rest = input.buttonUp(button, pointerOf(event));
    ApplyDrag(rest, now);
    frame->DragFinished();
    if (rest.button != DragButton::None) {
        detail.released(now);
        if (traceEnabled()) {
            char text[48];
            std::snprintf(text, sizeof text, "at %.0f", wallMs());
            traceLine("release: ", text);
        }
    }
    if (frame->engine->redraw) Refresh(false);
}
