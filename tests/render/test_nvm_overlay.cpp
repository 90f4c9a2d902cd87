// The photograph of an NVM camera drawn offscreen: the image plane with its marks in the
// perspective view and the flat camera view, checked by the pixels of captured PNGs.
// The photograph is a JPEG made at test time by cjpeg with four known coloured
// quarters; the reconstruction is a hand-written NVM whose projections are worked out
// in the comments.
#include "RenderTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine/Engine.h"
#include "nvm/CameraBrowsing.h"
#include "nvm/NvmData.h"

using rendertest::Image;
using rendertest::RenderTest;

namespace {

namespace fs = std::filesystem;

struct Rgb {
    uint8_t r, g, b;
};
// Quarters of the photograph: top left, top right, bottom left, bottom right.
constexpr Rgb kQuarters[4] = {{220, 30, 30}, {30, 200, 30}, {200, 200, 200}, {230, 220, 40}};
// The same colours the other way round, for a second photograph.
constexpr Rgb kReversed[4] = {kQuarters[3], kQuarters[2], kQuarters[1], kQuarters[0]};

// A w x h photograph in four coloured quarters, written as JPEG by cjpeg.
void writePhoto(const fs::path& jpeg, unsigned w, unsigned h, const Rgb* quarters = kQuarters) {
    const fs::path ppm = fs::path(jpeg).replace_extension(".ppm");
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const Rgb& c = quarters[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
            out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
    }
    out.close();
    const std::string command =
        "cjpeg -quality 95 -sample 1x1 -outfile '" + jpeg.string() + "' '" + ppm.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Camera 0 stands at (5, 0, 0) looking along +x, its x axis along world +z and its y axis
// (down the photograph) along world -y: from the scene camera at the origin looking
// along +x its photograph is seen upright. Quaternion (0, 1/sqrt 2, 0, 1/sqrt 2).
// Camera 1 has the same photograph at (0, 0, -20) looking along +z; camera 2's
// photograph does not exist; camera 3 stands where camera 1 does with a 160 x 120
// photograph whose quarters are reversed, camera 4 there with a 64 x 48 photograph whose
// quarters are reversed. The 64 x 48 photograph's measurements of camera 0 are at
// the normalised positions (0.6, 0.6), (0.8, 0.7), (1, 0) and (0, 0) in point order.
constexpr const char* kNvm =
    "NVM_V3\n"
    "\n"
    "5\n"
    "photo.jpg 100 0 0.70710678118654752 0 0.70710678118654752 5 0 0 0 0\n"
    "photo.jpg 100 1 0 0 0 0 0 -20 0 0\n"
    "missing.jpg 100 1 0 0 0 0 0 -20 0 0\n"
    "large.jpg 100 1 0 0 0 0 0 -20 0 0\n"
    "twin.jpg 100 1 0 0 0 0 0 -20 0 0\n"
    "\n"
    "4\n"
    "4 1 1 10 20 30 2 0 0 51.2 38.4 1 0 32 24\n"
    "4 -1 1 10 20 30 1 0 1 57.6 40.8\n"
    "4 1 -1 10 20 30 1 0 2 64 24\n"
    "4 -1 -1 10 20 30 1 0 3 32 24\n";

// Where the spatial points land in a 640 x 480 perspective view from the origin along
// +x with a 60 degree field: 103.92 pixels per unit at x = 4.
constexpr int kPointColumn[4] = {424, 424, 216, 216};
constexpr int kPointRow[4] = {136, 344, 136, 344};

bool near(const uint8_t* p, Rgb c, int tolerance) {
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
           std::abs(p[2] - c.b) <= tolerance;
}

// Pixels of exactly this colour in the (2 r + 1)-square around (column, row).
int countAround(const Image& image, Rgb c, int column, int row, int r = 4) {
    return image.count(c.r, c.g, c.b, static_cast<unsigned>(column - r),
                       static_cast<unsigned>(row - r), static_cast<unsigned>(column + r + 1),
                       static_cast<unsigned>(row + r + 1));
}

constexpr Rgb kBlue{0, 0, 255}, kMagenta{255, 0, 255}, kGreen{0, 255, 0}, kRed{255, 0, 0},
    kWhite{255, 255, 255};

class NvmOverlay : public RenderTest {
protected:
    static void SetUpTestSuite() {
        RenderTest::SetUpTestSuite();
        dir_ = fs::path(VELMO_BINARY_DIR) / "render-test-output" / "nvm-scene";
        fs::create_directories(dir_);
        writePhoto(dir_ / "photo.jpg", 64, 48);
        writePhoto(dir_ / "large.jpg", 160, 120, kReversed);
        writePhoto(dir_ / "twin.jpg", 64, 48, kReversed);
        std::ofstream(dir_ / "scene.nvm") << kNvm;
    }

    void SetUp() override {
        RenderTest::SetUp();
        renderer().reprojection = &params_;
        params_ = ReprojectionParams{};
        renderer().nvmOverlayFlags = kNvmOverlayDefault;
        renderer().textureSizeLimit = 0;
        renderer().views[ViewCaver].rasterSize = 2.0f;
        // A model far behind the scene camera, only to carry the reconstruction.
        auto model = rendertest::makeModel(renderer(), {rendertest::vertex(-50, 0, 0)});
        model->nvm = std::make_unique<NvmData>(model.get(), &renderer());
        ASSERT_TRUE(loadNvm(*model->nvm, (dir_ / "scene.nvm").string().c_str(), 0)) << lastError();
        models.push_back(std::move(model));
    }

    void TearDown() override {
        RenderTest::TearDown();
        renderer().textureCamera = nullptr;
        renderer().reprojection = nullptr;
    }

    NvmData& nvm() { return *models[0]->nvm; }
    NvmCamera& camera(unsigned i) { return nvm().cameras[i]; }
    void activate(unsigned i) { setActiveCamera(nvm(), camera(i)); }
    void showOnly(unsigned flags) {
        renderer().nvmOverlayFlags = flags;
        renderer().cameraChanged(renderer().textureCamera);
    }

    ReprojectionParams params_;
    static inline fs::path dir_;
};

TEST_F(NvmOverlay, ActivatingUploadsThePhotographPaddedAndLogsIt) {
    setLogLevel(3);
    activate(0);
    EXPECT_EQ(renderer().textureCamera, &camera(0));
    EXPECT_FLOAT_EQ(camera(0).width, 64.0f);
    EXPECT_FLOAT_EQ(camera(0).height, 48.0f);
    EXPECT_FLOAT_EQ(camera(0).textureInfo.sMax, 1.0f);
    EXPECT_FLOAT_EQ(camera(0).textureInfo.tMax, 0.75f);
    ASSERT_NE(nvm().overlay, nullptr);
    EXPECT_EQ(nvm().overlay->flags & 1u, 1u);
    bool uploaded = false, sized = false;
    for (uint32_t i = 0; i < heldLines(); ++i) {
        const std::string line = heldLine(i);
        uploaded |= line.rfind("glTexImage2D: 0, tsize = ", 0) == 0;
        sized |= line == "Loaded texture (64x64)";
    }
    EXPECT_TRUE(uploaded);
    EXPECT_TRUE(sized);
    setLogLevel(1);
}

TEST_F(NvmOverlay, ImagePlaneCornersSitWhereTheCameraPutsThem) {
    activate(0);
    const Image image = draw("plane");
    // a = 2 across, b = 1.5 down, at distance 5 (83.14 pixels per unit): the white frame
    // spans columns 320 -+ 166 and rows 240 -+ 125.
    int left = 640, right = -1, top = 480, bottom = -1;
    for (unsigned row = 0; row < image.height; ++row) {
        for (unsigned c = 0; c < image.width; ++c) {
            if (!image.is(c, row, 255, 255, 255)) continue;
            left = std::min(left, static_cast<int>(c));
            right = std::max(right, static_cast<int>(c));
            top = std::min(top, static_cast<int>(row));
            bottom = std::max(bottom, static_cast<int>(row));
        }
    }
    EXPECT_NEAR(left, 154, 1);
    EXPECT_NEAR(right, 486, 1);
    EXPECT_NEAR(top, 115, 1);
    EXPECT_NEAR(bottom, 365, 1);
    // The photograph, upright and not mirrored, dimmed by its alpha of 200 over black.
    const Rgb dim[4] = {{172, 24, 24}, {24, 157, 24}, {157, 157, 157}, {180, 172, 31}};
    EXPECT_TRUE(near(image.at(240, 170), dim[0], 25));
    EXPECT_TRUE(near(image.at(400, 170), dim[1], 25));
    EXPECT_TRUE(near(image.at(240, 310), dim[2], 25));
    EXPECT_TRUE(near(image.at(400, 310), dim[3], 25));
    EXPECT_TRUE(image.black(100, 240));
    // The red cursor cross at the plane's centre, drawn over the apex lines.
    EXPECT_GT(countAround(image, kRed, 320, 240, 6), 8);
}

TEST_F(NvmOverlay, OnlyMeasurementsInsideTheCursorCircleAreDrawn) {
    activate(0);
    showOnly(NvmOverlaySpatialPoints);
    const Image image = draw("circle");
    // Normalised (0.6, 0.6) and (0, 0) lie inside the unit circle, (0.8, 0.7) outside
    // and (1, 0) exactly on it.
    EXPECT_GE(countAround(image, kBlue, kPointColumn[0], kPointRow[0]), 2);
    EXPECT_EQ(countAround(image, kBlue, kPointColumn[1], kPointRow[1]), 0);
    EXPECT_EQ(countAround(image, kBlue, kPointColumn[2], kPointRow[2]), 0);
    EXPECT_GE(countAround(image, kBlue, kPointColumn[3], kPointRow[3]), 2);

    // A small circle around (0.8, 0.7) keeps only that one.
    camera(0).cursor[0] = 0.8f;
    camera(0).cursor[1] = 0.7f;
    params_.rasterRange = 0.1f;
    renderer().cameraChanged(&camera(0));
    const Image moved = draw("circle-moved");
    EXPECT_EQ(countAround(moved, kBlue, kPointColumn[0], kPointRow[0]), 0);
    EXPECT_GE(countAround(moved, kBlue, kPointColumn[1], kPointRow[1]), 2);
    EXPECT_EQ(countAround(moved, kBlue, kPointColumn[3], kPointRow[3]), 0);
}

TEST_F(NvmOverlay, PlanarMarksAndMatchesHighlightTheCurrentMatch) {
    activate(0);
    showOnly(NvmOverlayPlanarPoints);
    const Image marks = draw("planar");
    // Measurement 0 (the current match) at (0.6, 0.6): plane point (1.2, 0.9) in the
    // camera frame, world (5, -0.9, 1.2), pixel (420, 315). Measurement 3 at the centre.
    EXPECT_GT(countAround(marks, kMagenta, 420, 315), 3);
    EXPECT_EQ(countAround(marks, kBlue, 420, 315), 0);
    EXPECT_GT(countAround(marks, kBlue, 320, 240), 3);
    EXPECT_EQ(marks.count(255, 255, 255), 0);  // no image, no frame

    showOnly(NvmOverlayMatching);
    const Image lines = draw("matching");
    // From point 0 at pixel (424, 136) to its plane point at (420, 315): magenta on top.
    EXPECT_GT(lines.count(255, 0, 255, 415, 180, 430, 280), 60);
    // The match at the centre is blue, from point 3 at (216, 344) to (320, 240).
    EXPECT_GT(countAround(lines, kBlue, 268, 292), 3);

    camera(0).currentMatch = 3;
    renderer().cameraChanged(&camera(0));
    const Image stepped = draw("matching-stepped");
    EXPECT_EQ(stepped.count(255, 0, 255, 415, 180, 430, 280), 0);
    EXPECT_GT(countAround(stepped, kMagenta, 268, 292), 3);
}

TEST_F(NvmOverlay, HideAllThenShowImageLeavesPlaneFrameAndDirection) {
    activate(0);
    showOnly(NvmOverlayImage | NvmOverlayPlanarPoints | NvmOverlaySpatialPoints |
             NvmOverlayMatching);
    const Image all = draw("all");
    EXPECT_GT(all.count(0, 0, 255), 0);
    showOnly(0);
    const Image none = draw("none");
    EXPECT_EQ(none.count(255, 255, 255), 0);
    EXPECT_EQ(none.count(0, 0, 255), 0);
    showOnly(NvmOverlayImage);
    const Image image = draw("image-only");
    EXPECT_GT(image.count(255, 255, 255), 600);
    EXPECT_EQ(image.count(0, 0, 255), 0);
    EXPECT_EQ(image.count(255, 0, 255), 0);
    EXPECT_EQ(image.count(0, 255, 0), 0);
}

TEST_F(NvmOverlay, CameraViewShowsThePhotographUprightWithItsMarks) {
    activate(0);
    renderer().nvmOverlayFlags = NvmOverlayImage | NvmOverlayPlanarPoints;
    renderer().setViewMode(ViewNvmcam);
    camera(0).cursor[0] = -0.5f;
    camera(0).cursor[1] = 0.5f;
    const Image image = draw("camera-view");
    // A 4:3 photograph fills a 4:3 window: one quarter per quarter, first row on top.
    for (int q = 0; q < 4; ++q) {
        const unsigned c = q % 2 == 0 ? 120 : 520, row = q < 2 ? 80 : 400;
        EXPECT_TRUE(near(image.at(c, row), kQuarters[q], 20)) << "quarter " << q;
    }
    // The cursor cross at (e * -0.5, -0.5), pixel (160, 360), and the unit circle
    // around it through (400, 360): one unit is 240 pixels.
    EXPECT_GT(countAround(image, kRed, 160, 360, 3), 6);
    EXPECT_GT(countAround(image, kRed, 400, 360, 1), 0);
    EXPECT_EQ(countAround(image, kRed, 320, 240, 3), 0);
    // '+' marks for every measurement, circle or not: (0.6, 0.6) is the current match at
    // (e 0.6, -0.6), pixel (512, 384); (0.8, 0.7) is blue at (576, 408).
    EXPECT_GT(countAround(image, kMagenta, 512, 384), 6);
    EXPECT_GT(countAround(image, kBlue, 576, 408), 6);
}

TEST_F(NvmOverlay, SwitchingBetweenPhotographsOfOtherSizesShowsEachWhole) {
    // 64 x 48 goes into a 64 x 64 buffer, 160 x 120 into 256 x 128: every switch lays the
    // rows of the renderer's reused texel buffer out anew. Between the two 64 x 48
    // photographs the texture keeps its size and only its texels are replaced.
    renderer().nvmOverlayFlags = NvmOverlayImage;
    renderer().setViewMode(ViewNvmcam);
    const struct {
        unsigned camera;
        float width;
        const Rgb* quarters;
    } steps[] = {{0, 64, kQuarters}, {3, 160, kReversed}, {0, 64, kQuarters},
                 {4, 64, kReversed}, {0, 64, kQuarters},  {3, 160, kReversed}};
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(n);
        activate(step.camera);
        ASSERT_EQ(renderer().textureCamera, &camera(step.camera));
        EXPECT_FLOAT_EQ(camera(step.camera).width, step.width);
        camera(step.camera).cursor[0] = -0.5f;
        camera(step.camera).cursor[1] = 0.5f;
        const Image image = draw("switch-" + std::to_string(n++));
        for (int q = 0; q < 4; ++q) {
            const unsigned c = q % 2 == 0 ? 120 : 520, row = q < 2 ? 80 : 400;
            EXPECT_TRUE(near(image.at(c, row), step.quarters[q], 20)) << "quarter " << q;
        }
    }
}

TEST_F(NvmOverlay, MarkerIsDrawnOnlyInFrontOfTheCamera) {
    activate(0);
    renderer().setViewMode(ViewNvmcam);
    // (10, 0.5, 1) is 5 ahead of camera 0, 1 right and 0.5 up: pixel (52, 14) of the
    // photograph, view point (0.833, 0.417), canvas pixel (520, 140).
    MarkerPoint& marker = models[0]->markerPoint;
    marker = {10.0f, 0.5f, 1.0f, 1};
    const Image ahead = draw("marker-ahead");
    EXPECT_GT(countAround(ahead, kGreen, 520, 140, 2), 6);
    marker = {0.0f, 0.5f, 1.0f, 1};
    const Image behind = draw("marker-behind");
    EXPECT_EQ(behind.count(0, 255, 0), 0);
}

TEST_F(NvmOverlay, SmallTextureLimitSkipsTexelsAndKeepsThePicture) {
    setLogLevel(2);
    renderer().textureSizeLimit = 32;
    activate(0);
    EXPECT_STREQ(heldLine(heldLines() - 1), "Loaded texture (32x32)");
    EXPECT_FLOAT_EQ(camera(0).textureInfo.tMax, 0.75f);
    renderer().setViewMode(ViewNvmcam);
    const Image image = draw("camera-view-limited");
    for (int q = 0; q < 4; ++q) {
        const unsigned c = q % 2 == 0 ? 120 : 520, row = q < 2 ? 80 : 400;
        EXPECT_TRUE(near(image.at(c, row), kQuarters[q], 20)) << "quarter " << q;
    }
    setLogLevel(1);
}

TEST_F(NvmOverlay, MissingPhotographKeepsTheTextureCamera) {
    activate(0);
    activate(2);
    EXPECT_EQ(renderer().textureCamera, &camera(0));
    EXPECT_NE(std::string(lastError()).find("missing.jpg"), std::string::npos) << lastError();
    // Camera 2's size is unknown, so its overlay list is empty: nothing but the scene.
    const Image image = draw("missing");
    EXPECT_EQ(image.count(255, 255, 255), 0);
}

TEST_F(NvmOverlay, RightDragPlacesTheCursorUnderThePointer) {
    Engine engine(&renderer());
    engine.reprojection = params_;
    renderer().reprojection = &engine.reprojection;
    activate(0);
    renderer().setViewMode(ViewNvmcam);
    ViewParams& view = renderer().views[ViewNvmcam];
    view.zoom = 0.8f;
    view.panX = 0.2f;
    view.panY = -0.1f;
    engine.screenDragAction(12, 0.0f, 400, 300, 400, 300);
    EXPECT_EQ(camera(0).cursorSet, 1);
    const Image image = draw("cursor-drag");
    EXPECT_TRUE(image.is(400, 300, 255, 0, 0) || countAround(image, kRed, 400, 300, 1) >= 3);
    EXPECT_GT(countAround(image, kRed, 400, 300, 4), 10);

    // A Shift drag 100 pixels to the right sizes the circle: 100 pixels are
    // 100 / 240 * zoom view units, divided by the picture's 4:3 to normalised units.
    engine.screenDragAction(13, 0.0f, 400, 300, 500, 300);
    EXPECT_NEAR(engine.reprojection.rasterRange, 100.0 / 240.0 * 0.8 / (4.0 / 3.0), 1e-4);
    renderer().reprojection = &params_;
}

TEST_F(NvmOverlay, LeavingTheCameraViewRecompilesTheOverlay) {
    activate(0);
    renderer().setViewMode(ViewNvmcam);
    renderer().nvmOverlayFlags = NvmOverlaySpatialPoints;  // changed without a recompile
    renderer().setViewMode(ViewCaver);
    const Image image = draw("left-camera-view");
    EXPECT_GE(countAround(image, kBlue, kPointColumn[0], kPointRow[0]), 2);
    EXPECT_EQ(image.count(255, 255, 255), 0);
}

TEST_F(NvmOverlay, ReleasingTheDataDeletesItsList) {
    activate(0);
    ASSERT_NE(nvm().overlay, nullptr);
    renderer().releaseNvm(&nvm());
    EXPECT_EQ(nvm().overlay, nullptr);
    // With no list the model still draws, and the overlay adds nothing.
    const Image image = draw("released");
    EXPECT_EQ(image.count(255, 255, 255), 0);
    models[0]->nvm.reset();
    EXPECT_EQ(renderer().textureCamera, nullptr);
}

}  // namespace
