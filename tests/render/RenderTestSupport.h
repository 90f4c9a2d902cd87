#pragma once
// Shared pieces of the rendering tests: one offscreen renderer per test program, models
// built through the model's own load protocol, and frames read back from real PNG files.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/velRenderer_Headless.h"

namespace rendertest {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgba;

    // Row 0 is the top of the picture.
    const uint8_t* at(unsigned column, unsigned row) const {
        return rgba.data() + (static_cast<size_t>(row) * width + column) * 4;
    }
    bool is(unsigned column, unsigned row, uint8_t r, uint8_t g, uint8_t b) const {
        const uint8_t* p = at(column, row);
        return p[0] == r && p[1] == g && p[2] == b;
    }
    bool black(unsigned column, unsigned row) const { return is(column, row, 0, 0, 0); }
    // Pixels of exactly this colour inside [c0, c1) x [r0, r1).
    int count(uint8_t r, uint8_t g, uint8_t b, unsigned c0, unsigned r0, unsigned c1,
              unsigned r1) const {
        int n = 0;
        for (unsigned row = r0; row < r1; ++row) {
            for (unsigned c = c0; c < c1; ++c) n += is(c, row, r, g, b) ? 1 : 0;
        }
        return n;
    }
    int count(uint8_t r, uint8_t g, uint8_t b) const { return count(r, g, b, 0, 0, width, height); }
    int countNonBlack() const {
        int n = 0;
        for (unsigned row = 0; row < height; ++row) {
            for (unsigned c = 0; c < width; ++c) n += black(c, row) ? 0 : 1;
        }
        return n;
    }
};

inline std::filesystem::path scratchDir() {
    const std::filesystem::path dir =
        std::filesystem::path(VELMO_BINARY_DIR) / "render-test-output" /
        ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    std::filesystem::create_directories(dir);
    return dir;
}

// Captures the last drawn frame into a PNG file and decodes that file again.
inline Image captureAndRead(velRenderer& renderer, const std::string& name) {
    const std::string path = (scratchDir() / (name + ".png")).string();
    std::filesystem::remove(path);
    Image image;
    if (!renderer.capture(path.c_str())) {
        ADD_FAILURE() << "capture failed: " << lastError();
        return image;
    }
    const unsigned error = lodepng::decode(image.rgba, image.width, image.height, path);
    if (error != 0) ADD_FAILURE() << "cannot decode " << path << ": " << lodepng_error_text(error);
    return image;
}

// A vertex at a position with a colour and an upward normal.
inline VertexRecord vertex(float x, float y, float z, uint8_t r = 255, uint8_t g = 255,
                           uint8_t b = 255) {
    return VertexRecord{x, y, z, 0.0f, 1.0f, 0.0f, r, g, b, 0};
}

// Fills a fresh model the way a file reader does; the model notifies the renderer.
inline std::unique_ptr<velModel> makeModel(velRenderer& renderer,
                                           const std::vector<VertexRecord>& vertices,
                                           const std::vector<FaceRecord>& faces = {},
                                           uint32_t extraFlags = 0) {
    auto model = std::make_unique<velModel>(&renderer);
    model->setFileName("scene.off", false);
    model->freeData();
    model->resizeBuffers(static_cast<uint32_t>(vertices.size()),
                         static_cast<uint32_t>(faces.size()));
    for (size_t i = 0; i < vertices.size(); ++i) {
        model->vertices[i] = vertices[i];
        model->vertexFlags[i] = 0;
    }
    for (size_t i = 0; i < faces.size(); ++i) model->faces[i] = faces[i];
    // The vertices name their colours, as a coloured file would.
    model->flags |= HasColors | extraFlags;
    model->finishLoad();
    return model;
}

// One offscreen renderer for the whole test program: context set-up is the slow part.
class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!renderer_) renderer_ = velRenderer_Headless::create(640, 480).release();
    }

    void SetUp() override {
        ASSERT_NE(renderer_, nullptr) << "no offscreen OpenGL: " << lastError();
        resetView();
        resetLog();
    }

    void TearDown() override {
        // Models must give their lists back while the renderer's context lives.
        models.clear();
    }

    // Defaults of a fresh renderer, so that tests do not see each other's view.
    void resetView() {
        velRenderer& r = *renderer_;
        r.resize(640, 480);
        r.x = r.y = r.z = r.yaw = r.pitch = 0.0f;
        r.origin = SceneOrigin{};
        for (ViewParams& v : r.views) v = ViewParams{};
        r.views[ViewXsect].clip = 0.15f;
        r.views[ViewNvmcam].zoom = 1.0f;
        r.viewMode = ViewCaver;
        r.light = LightState{};
        r.eyeDome = EyeDomeState{};
        const uint8_t plane[4] = {255, 255, 255, 64};
        for (int i = 0; i < 4; ++i) r.xplaneColor[i] = plane[i];
        renderer_->measureLine = {};
        renderer_->autoRate = 0;
        renderer_->splatPoints = true;
        renderer_->engine = nullptr;
    }

    velRenderer_Headless& renderer() { return *renderer_; }

    Image draw(const std::string& name) {
        renderer_->drawFrame(models);
        return captureAndRead(*renderer_, name);
    }

    std::vector<std::unique_ptr<velModel>> models;

private:
    static inline velRenderer_Headless* renderer_ = nullptr;
};

}  // namespace rendertest
