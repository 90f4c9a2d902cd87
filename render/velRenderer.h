#pragma once
// The renderer interface and the view state it carries (scene camera, per-view
// parameters, current view, light). Header only: models, the Engine and the tests
// use it without linking any OpenGL code.
#include <cstdint>

#include "model/SceneCamera.h"
#include "model/SceneOrigin.h"

class Engine;
struct ReprojectionParams;
class velModel;
struct NvmData;
struct NvmCamera;

enum ViewKind : int {
    ViewPlan = 0,
    ViewProfile = 1,
    ViewXsect = 2,
    ViewCaver = 3,
    ViewNvmcam = 4,
    ViewFourview = 6,
};

// Near and far clipping distances of the perspective (caver) view, in metres.
constexpr float kCaverNearPlane = 0.1f;
constexpr float kCaverFarPlane = 10000.0f;

struct ViewParams {
    float zoom = 100.0f;  // half-width of an orthographic volume (nvmcam: half-height)
    float clip = 300.0f;  // half-depth of the volume
    float fog = 0.0f;     // linear fog end distance, 0 = off
    float panX = 0.0f;    // nvmcam only
    float panY = 0.0f;
    float rasterSize = 0.1f;  // size of NVM image planes drawn in 3-D
    float offset = 0.0f;      // centre of the volume along the view direction
    float fov = 60.0f;        // caver only, degrees
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct LightState {
    uint8_t flags = 0;  // bit 0 enabled, bit 1 follow the camera, bit 2 dropped
    float raise = 0.0f;
    float lightOffset = 0.0f;
    float quadratic = 0.0f;
    float linear = 0.0f;
    float constant = 0.0f;
    float lx = 0.0f, ly = 0.0f, lz = 0.0f;
    // Until `light enable` or `light disable` chooses for every model, models without
    // colours of their own are drawn lit and coloured ones unlit.
    bool chosen = false;
};

// Eye-dome lighting (render/EyeDome.h). Until `view set eye-dome on|off` chooses for
// every model, point clouds with neither colours nor normals are shaded and the rest
// are not.
struct EyeDomeState {
    bool chosen = false;
    bool on = false;
};

// NvmOverlayFlags: what the overlay of the active NVM camera shows.
enum NvmOverlayFlags : unsigned {
    NvmOverlayPlanarPoints = 0x08,
    NvmOverlaySpatialPoints = 0x10,
    NvmOverlayMatching = 0x20,
    NvmOverlayImage = 0x80,
};
// Default NVM overlay flags: the image is shown, nothing else.
constexpr unsigned kNvmOverlayDefault = NvmOverlayImage;

// The scene camera (x, y, z, yaw, pitch) is the SceneCamera base.
class velRenderer : public SceneCamera {
public:
    velRenderer() {
        views[ViewXsect].clip = 0.15f;
        views[ViewNvmcam].zoom = 1.0f;
    }
    virtual ~velRenderer() = default;

    // The contract every renderer keeps. Everything runs on the one program thread. The
    // operations that touch GL (render, the notifications, the releases, initGL,
    // capture) are called with the renderer's GL context current, except by headless
    // renderers that make their own; they may assume the models and cameras passed to
    // them are alive for the length of the call. Notifications only mark or rebuild
    // what is drawn later: they never draw, and they may come before initGL (a renderer
    // then builds on the next draw). None of them fails or throws; capture alone
    // reports failure, with lastError set.

    // Draws one frame of every model slot of the Engine, in slot order, for the current
    // view; saves each drawn view's modelview into views[]. The caller swaps buffers
    // and clears the Engine's redraw flag afterwards.
    virtual void render(Engine& engine) = 0;
    // The drawable's new size in pixels; either may be 0 (a hidden or tiny canvas).
    virtual void resize(unsigned w, unsigned h) = 0;
    // The model's geometry, colours, marks or display mode changed; its matrix changes
    // need no call (it is applied at every draw).
    virtual void modelChanged(velModel* model) = 0;
    // The model's selection changed (vertex flag bits).
    virtual void selectionChanged(velModel* model) = 0;
    // The model's fitted plane appeared, moved or went away.
    virtual void planeChanged(velModel* model) = 0;
    // An NVM camera's display flags or the active camera changed.
    virtual void cameraChanged(NvmCamera* camera) = 0;
    // The model is being emptied or destroyed: drop whatever is kept for it. It is
    // never passed again unless notified anew.
    virtual void releaseModel(velModel* model) = 0;
    // As releaseModel, for a model's NVM data.
    virtual void releaseNvm(NvmData* nvm) = 0;
    // `view switch`: mode is the ViewKind the grammar allowed.
    virtual void setViewMode(int mode) = 0;
    // Kept for the slot order; does nothing and is never called.
    virtual void reserved() = 0;
    // The cross-section measuring line, in cross-section view units (zoom applied).
    virtual void setMeasureLine(float x1, float y1, float x2, float y2) = 0;
    // Once, when the first GL context is current; false (logged) when it cannot start.
    virtual bool initGL() = 0;
    // `light enable` / `light disable`: shading on or off for every model from then on.
    virtual void lightOn() {
        light.flags |= 1;
        light.chosen = true;
    }
    virtual void lightOff() {
        light.flags &= static_cast<uint8_t>(~1u);
        light.chosen = true;
    }
    // A point of the nvmcam view (normalised view coordinates) to the shown photograph's
    // image coordinates; out is always written, whether a photograph is shown or not.
    virtual void canvasToImage(const float in[3], float out[3]) = 0;
    // Draws (when the renderer must) and writes the drawable to a PNG file; false with
    // lastError set when there is no frame to read or the file cannot be written.
    virtual bool capture(const char* /*fileName*/) { return false; }

    // View state.
    ReprojectionParams* reprojection = nullptr;
    ViewParams views[6];
    // The scene origin in double; the camera (the SceneCamera base) is relative to it.
    SceneOrigin origin;
    int viewMode = ViewCaver;
    unsigned width = 640, height = 480;
    unsigned nvmOverlayFlags = kNvmOverlayDefault;
    LightState light;
    EyeDomeState eyeDome;
    NvmCamera* textureCamera = nullptr;
    // The cross-section plane's colour; kept here (not only in the GL renderer) because
    // `camera xplane` changes it whatever renderer is in use.
    uint8_t xplaneColor[4] = {255, 255, 255, 64};
};
