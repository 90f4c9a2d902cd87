#pragma once
// The renderer interface and the view state it carries (scene camera, per-view
// parameters, current view, light). Header only: models, the Engine and the tests
// use it without linking any OpenGL code.
#include <cstdint>

#include "engine/ReprojectionParams.h"

class Engine;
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

struct ViewParams {
    float zoom = 100.0f;       // half-width of an orthographic volume (nvmcam: half-height)
    float clip = 300.0f;       // half-depth of the volume
    float fog = 0.0f;          // linear fog end distance, 0 = off
    float panX = 0.0f;         // nvmcam only
    float panY = 0.0f;
    float rasterSize = 0.1f;   // size of NVM image planes drawn in 3-D
    float offset = 0.0f;       // centre of the volume along the view direction
    float fov = 60.0f;         // caver only, degrees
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

// NvmOverlayFlags: what the overlay of the active NVM camera shows.
enum NvmOverlayFlags : unsigned {
    NvmOverlayPlanarPoints = 0x08,
    NvmOverlaySpatialPoints = 0x10,
    NvmOverlayMatching = 0x20,
    NvmOverlayImage = 0x80,
};
// Default NVM overlay flags: the image is shown, nothing else.
constexpr unsigned kNvmOverlayDefault = NvmOverlayImage;

class velRenderer {
public:
    velRenderer() {
        views[ViewXsect].clip = 0.15f;
        views[ViewNvmcam].zoom = 1.0f;
    }
    virtual ~velRenderer() = default;

    virtual void render(Engine& engine) = 0;
    virtual void resize(unsigned w, unsigned h) = 0;
    virtual void modelChanged(velModel* model) = 0;
    virtual void selectionChanged(velModel* model) = 0;
    virtual void planeChanged(velModel* model) = 0;
    virtual void cameraChanged(NvmCamera* camera) = 0;
    virtual void releaseModel(velModel* model) = 0;
    virtual void releaseNvm(NvmData* nvm) = 0;
    virtual void setViewMode(int mode) = 0;
    virtual void reserved() = 0;
    virtual void setMeasureLine(float x1, float y1, float x2, float y2) = 0;
    virtual bool initGL() = 0;
    virtual void lightOn() {
        light.flags |= 1;
        light.chosen = true;
    }
    virtual void lightOff() {
        light.flags &= static_cast<uint8_t>(~1u);
        light.chosen = true;
    }
    virtual void canvasToImage(const float in[3], float out[3]) = 0;
    virtual bool capture(const char* /*fileName*/) { return false; }

    // View state.
    ReprojectionParams* reprojection = nullptr;
    ViewParams views[6];
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f, pitch = 0.0f;
    int viewMode = ViewCaver;
    unsigned width = 640, height = 480;
    unsigned nvmOverlayFlags = kNvmOverlayDefault;
    LightState light;
    NvmCamera* textureCamera = nullptr;
    // The cross-section plane's colour; kept here (not only in the GL renderer) because
    // `camera xplane` changes it whatever renderer is in use.
    uint8_t xplaneColor[4] = {255, 255, 255, 64};
};
