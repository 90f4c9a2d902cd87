#pragma once
// The fixed-function OpenGL renderer: one display list per model, compiled when the model
// reports a change and replayed every frame in plan, profile, cross-section, perspective
// or all four at once. The points of point clouds are the exception: software GL spends
// far too long on each point, so they are drawn on the processor and put into the view
// before anything else of it (PointSplatter.h states what that picture holds); their lists
// keep the rest (the fitted plane).
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/ModelTypes.h"
#include "nvm/ImageLoad.h"
#include "render/EyeDome.h"
#include "render/LoadPreview.h"
#include "render/PassageWallsGL.h"
#include "render/PointSplatter.h"
#include "render/StationLabels.h"
#include "render/ViewMath.h"
#include "render/velRenderer.h"

struct OverlaySettings;
enum class ListPoints;

class velRenderer_AncientGL : public velRenderer {
public:
    velRenderer_AncientGL() = default;
    ~velRenderer_AncientGL() override = default;

    void render(Engine& engine) override;
    void resize(unsigned w, unsigned h) override;
    void modelChanged(velModel* model) override;
    void selectionChanged(velModel* model) override;
    void planeChanged(velModel* model) override;
    void cameraChanged(NvmCamera* camera) override;
    void releaseModel(velModel* model) override;
    void releaseNvm(NvmData* nvm) override;
    void setViewMode(int mode) override;
    void reserved() override {}
    void setMeasureLine(float x1, float y1, float x2, float y2) override;
    bool initGL() override;
    void canvasToImage(const float in[3], float out[3]) override;
    bool capture(const char* fileName) override;

    // Compiles the coarse lists of level `rate` that are missing, so that the first
    // moving frame does not pay for them. Needs the current context.
    void prepareCoarseLists(const std::vector<std::unique_ptr<velModel>>& models, uint32_t rate);

    // Readies what the first splatted frame in the current viewport needs (the splatter's
    // memory, the GL's pixel paths), so that the first picture of a load comes sooner.
    // Draws nothing; needs the current context.
    void prepareSplatting();

    // One frame of the given models, as `render` draws the Engine's slots.
    void drawFrame(const std::vector<std::unique_ptr<velModel>>& models);

    // One frame while a model loads (render/LoadPreview.h): the given models from the
    // lists they have, compiling nothing, and the thinned records filled so far. Safe to
    // call from inside the load (from its progress hook), never while a list compiles.
    void drawLoadPreview(const std::vector<std::unique_ptr<velModel>>& models,
                         const LoadPreviewRecords& records);

    // Decimation level drawn while the view moves (0: every model at its own level). A
    // model whose own level is coarser keeps its own.
    uint32_t autoRate = 0;
    // Lists (or decimation masks) made during the last frame: such a frame's time says
    // little about drawing.
    unsigned listsCompiledInFrame = 0;
    // Station names of the last view drawn.
    const StationLabels& stationLabels() const { return labels_; }
    // Point clouds drawn on the processor; off, the GL draws them from the display lists.
    // initGL sets it for a software GL only (a graphics card draws lists faster); benches
    // and tests switch it to compare. Takes effect at the next frame.
    bool splatPoints = true;
    // Milliseconds the eye-dome pass took in the last frame (all its views).
    double eyeDomeMsInFrame = 0.0;

    float aspect = 0.75f;
    unsigned cameraTexture = 0;
    // Largest texture side to upload; 0 asks the GL. Tests force a small one.
    unsigned textureSizeLimit = 0;
    struct MeasureLine {
        uint8_t valid = 0;
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    } measureLine;

protected:
    // The photogrammetry overlay of a model with NVM data, drawn inside the model's
    // transform with blending on, and the full-window camera image view.
    virtual void drawNvmOverlay(velModel& model);
    virtual void drawCameraView();

    // Makes this renderer's GL context current before lists are built or deleted; the
    // canvas's context is already current whenever a notification arrives.
    virtual bool prepareContext() { return true; }

    bool glReady() const { return glReady_; }

private:
    void drawView(int kind, const std::vector<std::unique_ptr<velModel>>& models);
    VolumeExtents volumeOf(int kind) const;
    VolumeExtents loadProjection(int kind);
    void setFog(int kind);
    struct Lamp {
        float position[4];  // world
        float constant, linear, quadratic;
    };
    Lamp lamp() const;
    void setLight();
    void drawModels(const std::vector<std::unique_ptr<velModel>>& models,
                    const VolumeExtents& volume);
    // The model's compiled list, if any, in its transform; true when one was drawn.
    bool drawModelList(velModel& model);
    // Its marker cross and photogrammetry overlay.
    void drawModelMarks(velModel& model);
    void applyEyeDome(const VolumeExtents& volume);
    // Whether the GL draws anything eye-dome lighting shades (models from lists, the load
    // preview); when not, the splatter shades the splatted clouds itself.
    bool glDrawsEyeDomeShaded(const std::vector<std::unique_ptr<velModel>>& models) const;
    void drawWalls(const velModel& model);
    void drawViewMarks(int kind);
    void compileMissedLists(const std::vector<std::unique_ptr<velModel>>& models);
    void recompile(velModel* model);
    // Whether the model's points are splatted (and so left out of its lists).
    bool splatted(const velModel& model) const;
    ListPoints listPoints(const velModel& model) const;
    void followSplatSetting(const std::vector<std::unique_ptr<velModel>>& models);
    uint32_t drawnRate(const velModel& model) const;
    const uint64_t* keepMask(const velModel& model, uint32_t rate);
    // `dome`: eye-dome lighting of the shaded clouds by the splatter; null: none.
    void splatPointClouds(int kind, const std::vector<std::unique_ptr<velModel>>& models,
                          const EyeDomeView* dome);
    // The list to replay for the model at this frame, compiled when missing or stale.
    unsigned listFor(velModel& model);
    unsigned coarseList(const velModel& model, uint32_t rate);
    // The finest list a load preview can replay without compiling.
    unsigned previewList(const velModel& model) const;
    // The load preview's sample in the current view; true when anything was drawn.
    bool drawPreviewRecords();
    void dropCoarseList(const velModel* model);
    bool lit(const velModel& model) const;
    void beginLighting();
    void compileMissedOverlays(const std::vector<std::unique_ptr<velModel>>& models);
    OverlaySettings overlaySettings() const;

    bool glReady_ = false;
    // A change reported while no GL context was ready is compiled at the next frame.
    bool missedChange_ = false;
    bool missedCameraChange_ = false;
    EyeDomePass eyeDomePass_;
    bool splatterShades_ = false;  // this view's eye-dome lighting is the splatter's
    // Set while drawLoadPreview draws: what the model being loaded shows.
    const LoadPreviewRecords* preview_ = nullptr;
    std::vector<PreviewPoint> previewSample_;
    // The photograph buffers one camera switch leaves to the next.
    ImageWorkspace cameraImages_;
    Mat4 currentView_ = identityMatrix();
    // Coarse lists drawn while moving: list names by model and decimation level.
    std::unordered_map<const velModel*, std::map<uint32_t, DisplayListHandle>> coarse_;
    // Models changed since their list was compiled: compiled again when next drawn at
    // their own level.
    std::unordered_set<velModel*> staleFull_;
    // Passage walls of survey models, drawn after each model's own list.
    WallLists walls_;
    StationLabels labels_;
    PointSplatter splatter_;
    // Which points decimation keeps, by model and level; they depend on the count and the
    // seed only, so edits keep them.
    struct KeepMask {
        uint32_t count = 0, seed = 0;
        std::vector<uint64_t> bits;
    };
    std::unordered_map<const velModel*, std::map<uint32_t, KeepMask>> keepMasks_;
    // What the compiled lists were made for: splatPoints as it was then.
    bool listsSplat_ = true;
};
