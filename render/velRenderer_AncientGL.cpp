#include "render/velRenderer_AncientGL.h"

#include <chrono>
#include <string>

#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"
#include "render/CameraTexture.h"
#include "render/EyeDome.h"
#include "render/GlHeaders.h"
#include "render/ModelListCompiler.h"
#include "render/NvmGeometry.h"
#include "render/NvmOverlay.h"
#include "render/SceneOverlays.h"
#include "render/ScreenCapture.h"
#include "render/SplatComposite.h"

namespace {

// Fourview quadrants, drawn in this order: lower left, lower right, upper right, upper
// left.
struct Quadrant {
    int kind;
    int column, row;
};
constexpr Quadrant kQuadrants[] = {
    {ViewPlan, 0, 0}, {ViewProfile, 1, 0}, {ViewCaver, 1, 1}, {ViewXsect, 0, 1}};

SceneCamera sceneCamera(const velRenderer& r) { return {r.x, r.y, r.z, r.yaw, r.pitch}; }

// Mesa's renderers that run on the processor.
bool softwareGl(const char* device) {
    if (device == nullptr) return true;
    const std::string name = device;
    return name.find("llvmpipe") != std::string::npos ||
           name.find("softpipe") != std::string::npos ||
           name.find("Software Rasterizer") != std::string::npos;
}

// The light that reaches lit models from everywhere.
constexpr float kSceneAmbient = 0.25f;

EyeDomeView eyeDomeViewOf(const VolumeExtents& volume) {
    EyeDomeView view;
    view.perspective = volume.perspective;
    view.nearPlane = volume.nearPlane;
    view.farPlane = volume.farPlane;
    view.halfHeight = volume.halfHeight;
    return view;
}

}  // namespace

bool velRenderer_AncientGL::initGL() {
    // GL 1.x and the framebuffer calls are exported by the GL library itself, so there is
    // no loader to initialise; what can fail is having no current context at all.
    const GLubyte* version = glGetString(GL_VERSION);
    if (version == nullptr) {
        logError("OpenGL initialization failed: no current context");
        return false;
    }
    const char* device = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    logLine(2, "OpenGL %s on %s", reinterpret_cast<const char*>(version), device);
    // A graphics card draws the lists' points faster than any processor could.
    splatPoints = softwareGl(device);
    logLine(2, "Point clouds drawn by %s", splatPoints ? "the processor" : "the GL");
    GLuint texture = 0;
    glGenTextures(1, &texture);
    cameraTexture = texture;
    logLine(2, "Camera texture ID: %d", static_cast<int>(cameraTexture));
    glReady_ = true;
    return true;
}

void velRenderer_AncientGL::resize(unsigned w, unsigned h) {
    width = w;
    height = h;
    aspect = w == 0 ? 0.75f : static_cast<float>(h) / static_cast<float>(w);
}

void velRenderer_AncientGL::recompile(velModel* model) {
    if (model == nullptr) return;
    walls_.invalidate(model);
    if (!glReady_ || !prepareContext()) {
        missedChange_ = true;
        return;
    }
    dropCoarseList(model);
    // A compiled list is recompiled when next drawn: a drag that reselects points sends
    // several notifications per step, and while the view moves the full list is not
    // drawn at all.
    if (model->displayList != nullptr && (model->displayList->flags & 1u) != 0) {
        staleFull_.insert(model);
        return;
    }
    compileModelList(*model, listPoints(*model));
}

bool velRenderer_AncientGL::splatted(const velModel& model) const {
    return splatPoints && (model.flags & (Loaded | ShowPoints)) == (Loaded | ShowPoints) &&
           model.vertices != nullptr && model.vertexFlags != nullptr;
}

ListPoints velRenderer_AncientGL::listPoints(const velModel& model) const {
    return splatted(model) ? ListPoints::Splatted : ListPoints::Drawn;
}

// Lists made for the other setting hold points they should not, or lack them.
void velRenderer_AncientGL::followSplatSetting(
    const std::vector<std::unique_ptr<velModel>>& models) {
    if (splatPoints == listsSplat_) return;
    listsSplat_ = splatPoints;
    for (const auto& model : models) {
        if (!model) continue;
        dropCoarseList(model.get());
        if (model->displayList != nullptr && (model->displayList->flags & 1u) != 0)
            staleFull_.insert(model.get());
    }
}

void velRenderer_AncientGL::dropCoarseList(const velModel* model) {
    const auto it = coarse_.find(model);
    if (it == coarse_.end()) return;
    for (auto& [rate, handle] : it->second) {
        releaseListParts(handle);
        glDeleteLists(handle.name, 1);
    }
    coarse_.erase(it);
}

unsigned velRenderer_AncientGL::coarseList(const velModel& model, uint32_t rate) {
    // Kept per level: each level holds at most half the elements of the one before, so
    // all of them together cost no more than the model's own list.
    DisplayListHandle& handle = coarse_[&model][rate];
    if (handle.name == 0) {
        handle.name = glGenLists(1);
        compileModelListAt(model, handle, rate, listPoints(model));
        ++listsCompiledInFrame;
    }
    return handle.name;
}

void velRenderer_AncientGL::prepareCoarseLists(const std::vector<std::unique_ptr<velModel>>& models,
                                               uint32_t rate) {
    if (!glReady_) return;
    for (const auto& model : models) {
        if (model && (model->flags & Loaded) != 0 && rate > model->decimationRate) {
            coarseList(*model, rate);
            if (splatted(*model)) keepMask(*model, rate);
        }
    }
}

unsigned velRenderer_AncientGL::listFor(velModel& model) {
    if (preview_ != nullptr) return previewList(model);
    if (autoRate > model.decimationRate && (model.flags & Loaded) != 0)
        return coarseList(model, autoRate);
    if (staleFull_.erase(&model) != 0) {
        compileModelList(model, listPoints(model));
        ++listsCompiledInFrame;
    }
    return model.displayList->name;
}

uint32_t velRenderer_AncientGL::drawnRate(const velModel& model) const {
    const bool coarse = autoRate > model.decimationRate && (model.flags & Loaded) != 0;
    return coarse ? autoRate : model.decimationRate;
}

const uint64_t* velRenderer_AncientGL::keepMask(const velModel& model, uint32_t rate) {
    if (rate <= 1) return nullptr;
    KeepMask& mask = keepMasks_[&model][rate];
    if (mask.bits.empty() || mask.count != model.vertexCount || mask.seed != model.decimationSeed) {
        mask = {model.vertexCount, model.decimationSeed,
                decimationMask(model.vertexCount, rate, model.decimationSeed)};
        ++listsCompiledInFrame;
    }
    return mask.bits.data();
}

void velRenderer_AncientGL::modelChanged(velModel* model) { recompile(model); }
void velRenderer_AncientGL::selectionChanged(velModel* model) { recompile(model); }
void velRenderer_AncientGL::planeChanged(velModel* model) { recompile(model); }

void velRenderer_AncientGL::releaseModel(velModel* model) {
    if (model == nullptr) return;
    staleFull_.erase(model);
    keepMasks_.erase(model);
    const bool contextReady = glReady_ && prepareContext();
    walls_.release(model, contextReady);
    if (!contextReady) {
        coarse_.erase(model);
        // Without the context the list cannot be deleted; the handle still goes.
        delete model->displayList;
        model->displayList = nullptr;
        return;
    }
    dropCoarseList(model);
    releaseModelList(*model);
}

OverlaySettings velRenderer_AncientGL::overlaySettings() const {
    const float range =
        reprojection != nullptr ? reprojection->rasterRange : ReprojectionParams{}.rasterRange;
    return {nvmOverlayFlags, views[ViewCaver].rasterSize, range, cameraTexture};
}

void velRenderer_AncientGL::cameraChanged(NvmCamera* camera) {
    if (camera == nullptr) return;
    if (!glReady_ || !prepareContext()) {
        missedCameraChange_ = true;
        return;
    }
    if (camera != textureCamera &&
        uploadCameraImage(*camera, cameraTexture, textureSizeLimit, cameraImages_)) {
        textureCamera = camera;
    }
    compileNvmOverlay(*camera, overlaySettings());
}

void velRenderer_AncientGL::releaseNvm(NvmData* nvm) {
    if (nvm == nullptr) return;
    // Without photographs to switch between the kept buffers are only memory in use.
    cameraImages_.release();
    if (!glReady_ || !prepareContext()) {
        delete nvm->overlay;
        nvm->overlay = nullptr;
        return;
    }
    releaseNvmOverlay(*nvm);
}

void velRenderer_AncientGL::drawNvmOverlay(velModel& model) {
    drawNvmOverlayOf(model, overlaySettings());
}

void velRenderer_AncientGL::drawCameraView() {
    const ViewParams& v = views[ViewNvmcam];
    drawCameraImageView(textureCamera, {v.zoom, v.panX, v.panY, aspect}, overlaySettings());
}

void velRenderer_AncientGL::setViewMode(int mode) {
    if (viewMode == ViewNvmcam && mode != ViewNvmcam && textureCamera != nullptr) {
        cameraChanged(textureCamera);
    }
    viewMode = mode;
}

void velRenderer_AncientGL::setMeasureLine(float x1, float y1, float x2, float y2) {
    measureLine.valid = 1;
    measureLine.x1 = x1;
    measureLine.y1 = y1;
    measureLine.x2 = x2;
    measureLine.y2 = y2;
}

void velRenderer_AncientGL::canvasToImage(const float in[3], float out[3]) {
    const float e =
        textureCamera != nullptr ? imageAspect(textureCamera->width, textureCamera->height) : 1.0f;
    const ViewParams& v = views[ViewNvmcam];
    // The picture spans -e..e across a view that shows zoom / aspect to either side;
    // dividing the view's x by e lands the cursor under the pointer whatever the shapes
    // of the window and the photograph.
    out[0] = (in[0] * v.zoom / aspect - v.panX) / e;
    out[1] = v.panY - in[1] * v.zoom / aspect;
    out[2] = 0.0f;
}

bool velRenderer_AncientGL::capture(const char* fileName) {
    return captureFrameToPng(fileName, width, height);
}

void velRenderer_AncientGL::render(Engine& engine) { drawFrame(engine.models); }

void velRenderer_AncientGL::compileMissedLists(
    const std::vector<std::unique_ptr<velModel>>& models) {
    if (!missedChange_ || preview_ != nullptr) return;
    missedChange_ = false;
    for (const auto& model : models) {
        if (model && (model->flags & Loaded) != 0) compileModelList(*model, listPoints(*model));
    }
}

// A camera change reported while no GL context was ready: the active cameras' images
// and overlays are made now.
void velRenderer_AncientGL::compileMissedOverlays(
    const std::vector<std::unique_ptr<velModel>>& models) {
    if (!missedCameraChange_ || preview_ != nullptr) return;
    missedCameraChange_ = false;
    for (const auto& model : models) {
        if (model && model->nvm && model->nvm->activeCameraPtr != nullptr) {
            cameraChanged(model->nvm->activeCameraPtr);
        }
    }
}

void velRenderer_AncientGL::drawFrame(const std::vector<std::unique_ptr<velModel>>& models) {
    listsCompiledInFrame = 0;
    followSplatSetting(models);
    eyeDomeMsInFrame = 0.0;
    compileMissedLists(models);
    compileMissedOverlays(models);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);

    if (width == 0 || height == 0) {
        glFlush();
        return;
    }
    if (viewMode == ViewFourview) {
        const GLsizei qw = static_cast<GLsizei>(width / 2), qh = static_cast<GLsizei>(height / 2);
        for (const Quadrant& q : kQuadrants) {
            glViewport(q.column * qw, q.row * qh, qw, qh);
            drawView(q.kind, models);
        }
    } else if (viewMode == ViewNvmcam) {
        drawCameraView();
    } else if (viewMode >= ViewPlan && viewMode <= ViewCaver) {
        drawView(viewMode, models);
    }
    glFlush();
}

VolumeExtents velRenderer_AncientGL::volumeOf(int kind) const {
    const ViewParams& v = views[kind];
    const float drawableAspect = static_cast<float>(height) / static_cast<float>(width);
    return kind == ViewCaver ? caverVolume(v.fov, drawableAspect)
                             : orthoVolume(v.zoom, v.clip, v.offset, drawableAspect);
}

VolumeExtents velRenderer_AncientGL::loadProjection(int kind) {
    const VolumeExtents e = volumeOf(kind);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (e.perspective) {
        glFrustum(-e.halfWidth, e.halfWidth, -e.halfHeight, e.halfHeight, e.nearPlane, e.farPlane);
    } else {
        glOrtho(-e.halfWidth, e.halfWidth, -e.halfHeight, e.halfHeight, e.nearPlane, e.farPlane);
    }
    return e;
}

void velRenderer_AncientGL::setFog(int kind) {
    const float end = views[kind].fog;
    if (end == 0.0f) {
        glDisable(GL_FOG);
        return;
    }
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, black);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, end);
    glEnable(GL_FOG);
}

velRenderer_AncientGL::Lamp velRenderer_AncientGL::lamp() const {
    Lamp l{{light.lx, light.ly, light.lz, 1.0f}, light.constant, light.linear, light.quadratic};
    if ((light.flags & 2) != 0) {
        followLightPosition(sceneCamera(*this), light.raise, light.lightOffset, l.position);
    } else if ((light.flags & 4) == 0) {
        // Neither following nor dropped: a lamp at the camera, as a caver carries one.
        l.position[0] = x;
        l.position[1] = y;
        l.position[2] = z;
    }
    // Three zero factors would divide by zero; they mean "no fading with distance".
    if (l.constant == 0.0f && l.linear == 0.0f && l.quadratic == 0.0f) l.constant = 1.0f;
    return l;
}

void velRenderer_AncientGL::setLight() {
    // Light 0 shades the models `lit` chooses; it is switched on around their lists only.
    const float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const Lamp l = lamp();
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, l.position);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, l.constant);
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, l.linear);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, l.quadratic);
}

// The view's point clouds, drawn on the processor into the view just cleared: the GL
// draws everything else over them, depth-tested.
void velRenderer_AncientGL::splatPointClouds(int kind,
                                             const std::vector<std::unique_ptr<velModel>>& models,
                                             const EyeDomeView* dome) {
    std::vector<SplatModel> clouds;
    bool shaded = false;
    for (const auto& model : models) {
        if (!model || model->displayList == nullptr || (model->displayList->flags & 1u) == 0 ||
            !splatted(*model))
            continue;
        const bool domed = dome != nullptr && eyeDomeShades(*model, eyeDome);
        shaded |= domed;
        clouds.push_back(
            {model.get(), keepMask(*model, drawnRate(*model)), lit(*model), domed, {}});
    }
    if (preview_ != nullptr && splatPoints) {
        // The records read so far, straight from the model being loaded.
        const bool domed =
            dome != nullptr && eyeDomeShades(*preview_->model, eyeDome, /*asPoints=*/true);
        shaded |= domed;
        SplatModel records{preview_->model, nullptr, false, domed, {}};
        records.loading = {preview_->first, preview_->count, preview_->stride};
        clouds.push_back(records);
    }
    if (clouds.empty()) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    SplatView view;
    view.width = static_cast<unsigned>(viewport[2]);
    view.height = static_cast<unsigned>(viewport[3]);
    view.projection = projectionMatrix(volumeOf(kind));
    view.view = currentView_;
    view.fogEnd = views[kind].fog;
    const Lamp l = lamp();
    transformPoint(currentView_, l.position, view.light.position);
    view.light.constant = l.constant;
    view.light.linear = l.linear;
    view.light.quadratic = l.quadratic;
    view.light.ambient = kSceneAmbient;
    view.eyeDome = shaded ? dome : nullptr;
    splatter_.draw(view, clouds);
    eyeDomeMsInFrame += splatter_.frame().eyeDomeMs;
    compositeSplatFrame(splatter_.frame(), viewport[0], viewport[1]);
}

void velRenderer_AncientGL::prepareSplatting() {
    if (!glReady_ || !splatPoints) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return;
    splatter_.reserve(static_cast<unsigned>(viewport[2]), static_cast<unsigned>(viewport[3]));
    // One pixel of an empty frame, as the view is cleared to: the software GL makes its
    // code for drawing depth and colour pixels now rather than in the first picture.
    SplatFrame pixel;
    pixel.width = pixel.height = 1;
    pixel.box = {0, 0, 1, 1};
    pixel.colour = {0xFF000000u};
    pixel.depth = {1.0f};
    compositeSplatFrame(pixel, viewport[0], viewport[1]);
    glFinish();
}

void velRenderer_AncientGL::drawView(int kind,
                                     const std::vector<std::unique_ptr<velModel>>& models) {
    const VolumeExtents volume = loadProjection(kind);
    currentView_ = viewMatrix(kind, sceneCamera(*this));
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(currentView_.m);
    setFog(kind);
    setLight();
    for (int i = 0; i < 16; ++i) views[kind].modelview[i] = currentView_.m[i];
    glColor3ub(0, 255, 0);
    glPointSize(1.0f);
    // The splatter shades its clouds on its own threads, and the GL's depth need not be read
    // back, unless the GL draws shaded models too: then the GL pass shades them all at once.
    const EyeDomeView dome = eyeDomeViewOf(volume);
    splatterShades_ = !glDrawsEyeDomeShaded(models);
    splatPointClouds(kind, models, splatterShades_ ? &dome : nullptr);
    drawModels(models, volume);
    labels_.draw(models, currentView_);
    drawViewMarks(kind);
    glEnable(GL_DEPTH_TEST);
}

void velRenderer_AncientGL::drawModels(const std::vector<std::unique_ptr<velModel>>& models,
                                       const VolumeExtents& volume) {
    // The models the eye-dome pass shades come first, so that the pass sees their depth
    // alone; everything drawn after it keeps its own colours.
    bool shaded = false;
    for (const auto& model : models) {
        if (model && model->displayList != nullptr && eyeDomeShades(*model, eyeDome))
            shaded |= drawModelList(*model);
    }
    const bool previewShaded =
        preview_ != nullptr && eyeDomeShades(*preview_->model, eyeDome, /*asPoints=*/true);
    if (previewShaded) shaded |= drawPreviewRecords();
    if (shaded && !splatterShades_) applyEyeDome(volume);
    for (const auto& model : models) {
        if (model && model->displayList != nullptr && !eyeDomeShades(*model, eyeDome))
            drawModelList(*model);
    }
    if (preview_ != nullptr && !previewShaded) drawPreviewRecords();
    for (const auto& model : models) {
        if (model && model->displayList != nullptr) drawModelMarks(*model);
    }
}

bool velRenderer_AncientGL::glDrawsEyeDomeShaded(
    const std::vector<std::unique_ptr<velModel>>& models) const {
    for (const auto& model : models) {
        if (model && model->displayList != nullptr && (model->displayList->flags & 1u) != 0 &&
            !splatted(*model) && eyeDomeShades(*model, eyeDome))
            return true;
    }
    return preview_ != nullptr && !previewSample_.empty() &&
           eyeDomeShades(*preview_->model, eyeDome, /*asPoints=*/true);
}

void velRenderer_AncientGL::applyEyeDome(const VolumeExtents& volume) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const EyeDomeView view = eyeDomeViewOf(volume);
    // Timed on its own: what was drawn before it is finished first (reading the depth
    // back would wait for it anyway), and so is the pass.
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    eyeDomePass_.apply(view, viewport[0], viewport[1], viewport[2], viewport[3]);
    glFinish();
    eyeDomeMsInFrame +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool velRenderer_AncientGL::drawModelList(velModel& model) {
    if ((model.displayList->flags & 1u) == 0) return false;
    glPushMatrix();
    glMultMatrixf(model.affineMatrix);
    const Mat4 modelview = multiply(currentView_, fromArray(model.affineMatrix));
    for (int i = 0; i < 16; ++i) model.modelviewMatrix[i] = modelview.m[i];
    if ((model.flags & ShowEdges) != 0) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const unsigned list = listFor(model);
    if (lit(model)) beginLighting();
    glCallList(list);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (WallLists::shown(model)) drawWalls(model);
    glPopMatrix();
    return true;
}

void velRenderer_AncientGL::drawModelMarks(velModel& model) {
    if (model.markerPoint.valid == 0 && !model.nvm) return;
    glPushMatrix();
    // The marker is in model coordinates, so the model's transform applies to it even
    // while nothing is compiled yet.
    glMultMatrixf(model.affineMatrix);
    if (model.markerPoint.valid != 0) drawMarkerCross(model);
    if (model.nvm) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        drawNvmOverlay(model);
        glDisable(GL_BLEND);
    }
    glPopMatrix();
}

void velRenderer_AncientGL::drawWalls(const velModel& model) {
    // Shaded as an uncoloured scan is: lit unless the light was switched off.
    if (!light.chosen || (light.flags & 1) != 0) beginLighting();
    if (walls_.draw(model)) ++listsCompiledInFrame;
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
}

bool velRenderer_AncientGL::lit(const velModel& model) const {
    // Only geometry with normals can be shaded: meshes get theirs when loaded, point
    // clouds only from their file.
    const bool mesh = (model.flags & ShowPoints) == 0 && model.faceCount != 0;
    if (!mesh && (model.flags & HasNormals) == 0) return false;
    // Lines (edges, survey legs) have no surface to shade.
    if ((model.flags & ShowEdges) != 0) return false;
    if (light.chosen) return (light.flags & 1) != 0;
    return (model.flags & HasColors) == 0;
}

void velRenderer_AncientGL::beginLighting() {
    const float ambient[4] = {kSceneAmbient, kSceneAmbient, kSceneAmbient, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Scanned walls are seen from inside and out: both faces are lit.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);  // models may be scaled by their transforms
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
}

void velRenderer_AncientGL::drawViewMarks(int kind) {
    glDisable(GL_DEPTH_TEST);
    const SceneCamera camera = sceneCamera(*this);
    drawSceneCamera(camera);
    const ViewParams& xsect = views[ViewXsect];
    if (kind != ViewXsect) {
        drawCrossSectionPlane(kind, camera, xsect.offset, xsect.zoom, xplaneColor);
    } else if (measureLine.valid != 0) {
        drawMeasureLine(measureLine.x1, measureLine.y1, measureLine.x2, measureLine.y2,
                        xsect.offset);
    }
    // In the four-view layout only the cross-section quadrant carries the scale bar.
    const bool overlayShown = viewMode != ViewFourview || kind == ViewXsect;
    if (overlayShown && kind != ViewCaver) drawScaleBar(views[kind].zoom);
}

// The load preview (render/LoadPreview.h).

void velRenderer_AncientGL::drawLoadPreview(const std::vector<std::unique_ptr<velModel>>& models,
                                            const LoadPreviewRecords& records) {
    if (records.model == nullptr || !glReady_) return;
    // Drawn while a list is open, the frame would be compiled into it.
    GLint open = 0;
    glGetIntegerv(GL_LIST_INDEX, &open);
    if (open != 0) return;
    // The splatter reads the records themselves; the GL draws a sample of them.
    if (splatPoints) previewSample_.clear();
    else samplePreview(records, previewSample_);
    preview_ = &records;
    drawFrame(models);
    preview_ = nullptr;
}

unsigned velRenderer_AncientGL::previewList(const velModel& model) const {
    // The coarse lists left from the last movement cost least; a model that has none
    // is replayed in full, stale or not.
    const auto it = coarse_.find(&model);
    if (it != coarse_.end() && !it->second.empty()) return it->second.begin()->second.name;
    return model.displayList->name;
}

bool velRenderer_AncientGL::drawPreviewRecords() {
    if (previewSample_.empty()) return false;
    drawPreviewSample(*preview_->model, previewSample_);
    return true;
}
