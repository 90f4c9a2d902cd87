// The overlay's geometry without GL: texel skipping for small texture limits, the cursor
// circle, the image plane in the camera's frame and the marker's projection.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/NvmGeometry.h"
#include "render/TexelReduction.h"

namespace {

// Texel (x, y) of a w-wide buffer holds x in byte 0 and y in byte 1.
std::vector<uint8_t> numberedTexels(unsigned w, unsigned h) {
    std::vector<uint8_t> t(static_cast<size_t>(w) * h * 4);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* p = &t[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 200;
        }
    }
    return t;
}

TEST(TexelReduction, KeepsEveryNthTexelAndRowPackedAtTheStart) {
    struct Case {
        unsigned w, h, limit, wantW, wantH, stepX, stepY;
    };
    const Case cases[] = {
        {16, 8, 8, 8, 8, 2, 1},                               // a wide buffer: only the rows shrink
        {8, 32, 8, 8, 8, 1, 4},                               // a tall one: only the row count
        {64, 32, 16, 16, 16, 4, 2}, {16, 8, 0, 16, 8, 1, 1},  // no limit known
        {16, 8, 16, 16, 8, 1, 1},                             // fits already
        {16, 8, 6, 6, 6, 2, 1},  // a limit that is no power of two: step 16 / 6 = 2
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> t = numberedTexels(c.w, c.h);
        unsigned w = c.w, h = c.h;
        reduceTexelsToLimit(t.data(), w, h, c.limit);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " limit " << c.limit;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " limit " << c.limit;
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const uint8_t* p = &t[(static_cast<size_t>(y) * w + x) * 4];
                ASSERT_EQ(p[0], x * c.stepX) << "texel " << x << "," << y;
                ASSERT_EQ(p[1], y * c.stepY) << "texel " << x << "," << y;
                ASSERT_EQ(p[3], 200);
            }
        }
    }
}

TEST(NvmGeometry, CursorCircleIsStrict) {
    const float cursor[2] = {0.0f, 0.0f};
    EXPECT_FALSE(insideCursorCircle(cursor, 0.8f, 0.7f, 1.0f));  // 1.13
    EXPECT_TRUE(insideCursorCircle(cursor, 0.6f, 0.6f, 1.0f));   // 0.72
    EXPECT_FALSE(insideCursorCircle(cursor, 1.0f, 0.0f, 1.0f));  // on the circle
    EXPECT_FALSE(insideCursorCircle(cursor, 0.0f, -1.0f, 1.0f));
    const float moved[2] = {0.5f, -0.5f};
    EXPECT_TRUE(insideCursorCircle(moved, 0.9f, -0.5f, 0.5f));
    EXPECT_FALSE(insideCursorCircle(moved, 0.0f, 0.0f, 0.5f));
}

TEST(NvmGeometry, NormalisedPositionsRunFromTopLeftToBottomRight) {
    float n[2];
    normalisedImagePosition(0, 0, 640, 480, n);
    EXPECT_FLOAT_EQ(n[0], -1.0f);
    EXPECT_FLOAT_EQ(n[1], -1.0f);
    normalisedImagePosition(640, 480, 640, 480, n);
    EXPECT_FLOAT_EQ(n[0], 1.0f);
    EXPECT_FLOAT_EQ(n[1], 1.0f);
    normalisedImagePosition(160, 360, 640, 480, n);
    EXPECT_FLOAT_EQ(n[0], -0.5f);
    EXPECT_FLOAT_EQ(n[1], 0.5f);
}

// A camera at (10, 0, 0) looking along +x, its x axis along world +z and its y axis
// (down in the photograph) along world -y.
constexpr float kCentre[3] = {10, 0, 0};
constexpr float kRotation[16] = {0, 0,  1, 0,  // column 0
                                 0, -1, 0, 0,  // column 1
                                 1, 0,  0, 0,  // column 2
                                 0, 0,  0, 1};

TEST(NvmGeometry, CameraFrameToModelUsesTheTransposedRotation) {
    const CameraPose pose{kCentre, kRotation};
    const PlaneExtent e = imagePlaneExtent(2.0f, 64.0f, 32.0f);
    EXPECT_FLOAT_EQ(e.a, 2.0f);
    EXPECT_FLOAT_EQ(e.b, 1.0f);
    // The top-left corner of the plane is up and to the left as seen along +x.
    const float topLeft[3] = {-e.a, -e.b, 0};
    float out[3];
    cameraToModel(pose, topLeft, out);
    EXPECT_FLOAT_EQ(out[0], 10.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2], -2.0f);
    const float ahead[3] = {0, 0, 1};
    cameraToModel(pose, ahead, out);
    EXPECT_FLOAT_EQ(out[0], 11.0f);
}

TEST(NvmGeometry, MarkerProjectsOnlyInFrontOfTheCamera) {
    const CameraPose pose{kCentre, kRotation};
    float out[2];
    // On the axis: the centre pixel (rounded), which is the middle of the picture.
    const float onAxis[3] = {20, 0, 0};
    ASSERT_TRUE(markerInCameraView(pose, 100.0f, 64.0f, 48.0f, 4.0f / 3.0f, onAxis, out));
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    // 1 right (world +z) and 1 up at distance 10 with f = 100: 10 pixels right, 10 up.
    const float offAxis[3] = {20, 1, 1};
    ASSERT_TRUE(markerInCameraView(pose, 100.0f, 64.0f, 48.0f, 4.0f / 3.0f, offAxis, out));
    EXPECT_FLOAT_EQ(out[0], 10.0f / 32.0f * 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(out[1], 10.0f / 24.0f);
    const float behind[3] = {5, 0, 0};
    EXPECT_FALSE(markerInCameraView(pose, 100.0f, 64.0f, 48.0f, 1.0f, behind, out));
    const float inPlane[3] = {10, 3, 0};
    EXPECT_FALSE(markerInCameraView(pose, 100.0f, 64.0f, 48.0f, 1.0f, inPlane, out));
}

TEST(NvmGeometry, ImageAspectFallsBackToOne) {
    EXPECT_FLOAT_EQ(imageAspect(751, 563), 751.0f / 563.0f);
    EXPECT_FLOAT_EQ(imageAspect(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(imageAspect(100, 0), 1.0f);
}

}  // namespace
