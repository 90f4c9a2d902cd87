// `view switch|zoom|clip|offset|fog|set`, `light` and `set reprojection`.
#include <cstdlib>

#include "cli/TokenIds.h"
#include "cli/velCliThread.h"
#include "engine/Engine.h"
#include "engine/ExecutorBlocks.h"
#include "engine/MessageLog.h"
#include "engine/TokenReaders.h"
#include "render/velRenderer.h"

namespace {

// The value 255 means no view was named, and chosenView then uses the current view mode.
constexpr int kCurrentView = 255;

// The view a zoom, clip or offset command acts on; fourview acts on the cross-section.
int chosenView(const velRenderer& c, const velCliThread& line) {
    int v = tokenInt(line, tok::ZoomView, kCurrentView);
    if (v == kCurrentView) v = c.viewMode;
    // Any number outside 0 to ViewNvmcam falls back to the cross-section view.
    if (v < 0 || v > ViewNvmcam) v = ViewXsect;
    return v;
}

// The view whose record the fog and raster commands change, or null.
ViewParams* currentViewParams(velRenderer& c) {
    // Only modes 0 to 5 index the views array; any other mode gives null, and the callers then do
    // nothing.
    if (c.viewMode < 0 || c.viewMode >= 6) return nullptr;
    return &c.views[c.viewMode];
}

}  // namespace

void runViewSwitchBlock(Engine& engine, velCliThread& line) {
    // -1 means the line has no view-switch value.
    int mode = tokenInt(line, tok::ViewSwitch, -1);
    if (mode != -1) engine.renderer->setViewMode(mode);
}

void runZoomClipOffsetBlock(Engine& engine, velCliThread& line) {
    if (!hasToken(line, tok::View)) return;
    bool zoom = hasToken(line, tok::Zoom);
    bool clip = hasToken(line, tok::Clip);
    bool offset = hasToken(line, tok::Offset);
    if (!zoom && !clip && !offset) return;

    velRenderer& c = *engine.renderer;
    int v = chosenView(c, line);
    ViewParams& view = c.views[v];
    float f = engine.zoomFactor;
    float d = engine.walkStep;
    // An amount replaces both the zoom factor and the step.
    if (hasTokenText(line, tok::Amount)) f = d = tokenFloat(line, tok::Amount, f);
    bool out = hasToken(line, tok::Out);

    // The perspective view's field of view moves by walkStep, even when an amount is given, and is
    // clamped to 1 to 360 degrees. With fov 358 and a step of 5, zooming in gives 363, which
    // clamps to 360. The zoom below still applies as well.
    if (v == ViewCaver && zoom) {
        view.fov += out ? -engine.walkStep : engine.walkStep;
        if (view.fov < 1.0f) view.fov = 1.0f;
        if (view.fov > 360.0f) view.fov = 360.0f;
    }
    // Going out inverts the factor and negates the step: a factor of 2 becomes 0.5, so a zoom of
    // 10 becomes 20.
    if (out) {
        f = 1.0f / f;
        d = -d;
    }
    // Set stores f after the inversion, so `out` with amount 4 stores 0.25. Zoom is chosen first,
    // then clip, then offset.
    if (hasToken(line, tok::Set)) {
        float& field = zoom ? view.zoom : clip ? view.clip : view.offset;
        field = f;
    } else if (zoom) {
        // Zooming in with f = 2 turns a zoom of 10 into 5.
        view.zoom /= f;
    } else if (clip) {
        view.clip /= f;
    } else {
        view.offset += d;
        logLine(2, "zOffset is now %f", view.offset);
    }
}

void runFogBlock(Engine& engine, velCliThread& line) {
    if (!hasToken(line, tok::Fog)) return;
    velRenderer& c = *engine.renderer;
    // The four-view mode has no fog.
    if (c.viewMode == ViewFourview) return;
    ViewParams* view = currentViewParams(c);
    if (!view) return;
    float d = engine.walkStep;
    // `slightly` uses a tenth of the step: 0.5 becomes 0.05.
    if (hasToken(line, tok::Slightly)) d *= 0.1f;
    // On and off set fixed levels. Each word is tested in turn, and the first one present wins.
    if (hasToken(line, tok::FogOn)) view->fog = 10.0f;
    else if (hasToken(line, tok::FogOff)) view->fog = 0.0f;
    else if (hasToken(line, tok::In)) view->fog -= d;
    else if (hasToken(line, tok::Out)) view->fog += d;
    else if (hasToken(line, tok::Set)) view->fog = tokenFloat(line, tok::FogLevel, 0.0f);
}

void runRasterBlock(Engine& engine, velCliThread& line) {
    if (!hasToken(line, tok::View)) return;
    velRenderer& c = *engine.renderer;
    if (hasToken(line, tok::RasterSize)) {
        // In four-view mode the raster size belongs to the perspective view.
        ViewParams* view = c.viewMode == ViewFourview ? &c.views[ViewCaver] : currentViewParams(c);
        if (!view) return;
        // Larger followed by smaller gives back the same size, apart from rounding.
        if (hasToken(line, tok::Larger))
            view->rasterSize = static_cast<float>(view->rasterSize * 1.41);
        else if (hasToken(line, tok::Smaller))
            view->rasterSize = static_cast<float>(view->rasterSize / 1.41);
        else if (hasTokenText(line, tok::RasterValue))
            view->rasterSize = tokenFloat(line, tok::RasterValue, 0.0f);
    } else if (hasToken(line, tok::RasterRange)) {
        // This range is the one that match stepping reads in the NVM commands.
        float& range = engine.reprojection.rasterRange;
        if (hasToken(line, tok::Larger)) range = static_cast<float>(range * 1.2);
        else if (hasToken(line, tok::Smaller)) range = static_cast<float>(range / 1.2);
        else if (hasTokenText(line, tok::RasterValue))
            range = tokenFloat(line, tok::RasterValue, range);
    } else if (hasToken(line, tok::EyeDomeSwitch)) {
        // The choice is recorded as explicit; a missing value means off.
        c.eyeDome.chosen = true;
        c.eyeDome.on = tokenInt(line, tok::EyeDomeSwitch, 0) != 0;
    }
}

void runLightBlock(Engine& engine, velCliThread& line) {
    if (!hasToken(line, tok::Light)) return;
    velRenderer& c = *engine.renderer;
    LightState& light = c.light;
    if (hasToken(line, tok::LightEnable)) {
        c.lightOn();
    } else if (hasToken(line, tok::LightDisable)) {
        c.lightOff();
    } else if (hasTokenText(line, tok::Amount)) {
        float value = tokenFloat(line, tok::Amount, 0.0f);
        // When several factor words are present, quadratic wins over linear, and linear over
        // constant.
        float* factor = hasToken(line, tok::Quadratic)  ? &light.quadratic
                        : hasToken(line, tok::Linear)   ? &light.linear
                        : hasToken(line, tok::Constant) ? &light.constant
                                                        : nullptr;
        // Raise and offset take precedence. Brighten multiplies the factor and set replaces it;
        // with no factor word nothing changes, but the values are still logged.
        if (hasToken(line, tok::LightRaise)) light.raise += value;
        else if (hasToken(line, tok::Offset)) light.lightOffset += value;
        else if (factor && hasToken(line, tok::Brighten)) *factor *= value;
        else if (factor && hasToken(line, tok::Set)) *factor = value;
        logLine(2, "Set light to: q=%.6f l=%.6f c=%.6f", light.quadratic, light.linear,
                light.constant);
    } else if (hasToken(line, tok::LightDrag)) {
        // Drag and drop only set flag bits. Drop also copies the renderer's current camera
        // position into the light's position.
        light.flags |= 2;
    } else if (hasToken(line, tok::LightDrop)) {
        light.flags |= 4;
        light.lx = c.x;
        light.ly = c.y;
        light.lz = c.z;
    }
}

void runReprojectionBlock(Engine& engine, velCliThread& line) {
    if (!hasToken(line, tok::Reprojection)) return;
    ReprojectionParams& p = engine.reprojection;
    // Only values given as text change; each one is set on its own.
    if (hasTokenText(line, tok::DepthTolerance))
        p.depthTolerance = tokenFloat(line, tok::DepthTolerance, 0);
    if (hasTokenText(line, tok::MaxDepth)) p.maxDepth = tokenFloat(line, tok::MaxDepth, 0);
    if (hasTokenText(line, tok::MinDepth)) p.minDepth = tokenFloat(line, tok::MinDepth, 0);
    if (hasTokenText(line, tok::MaxDot)) p.maxDot = tokenFloat(line, tok::MaxDot, 0);
    if (hasTokenText(line, tok::MinDot)) p.minDot = tokenFloat(line, tok::MinDot, 0);
    // The depth-map cache switch lives on the engine, not in the reprojection parameters.
    if (hasToken(line, tok::CacheEnable)) engine.depthMapCache = true;
    else if (hasToken(line, tok::CacheDisable)) engine.depthMapCache = false;
    if (hasToken(line, tok::BlendOn)) p.blend = true;
    else if (hasToken(line, tok::BlendOff)) p.blend = false;
}
