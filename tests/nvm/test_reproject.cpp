// Re-projection of one camera onto a model: the classification of vertices (too close,
// outside, hidden, facing away, projectable), the flags, the depth tolerance in model
// units, the depth image, throw-cursor, and bad cameras and files.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "ReprojectScene.h"
#include "nvm/NvmReproject.h"
#include "support/ScratchDir.h"

namespace {

// Camera at the origin looking along +z, 200 x 100 pixels, focal 100: the near wall at
// z = 2 covers x < 0 (the left half of the image), the far wall at z = 4 the whole view.
struct TwoWalls : ReprojectScene {
    uint32_t nearWall, hiddenFar, openFar, justBehind, wellBehind, behindCamera, outside,
        facingAway;
    explicit TwoWalls(float scale = 1) {
        wall(-3, -1.5f, 0, 1.5f, 2);
        nearWall = vertex(-1, 0.2f, 2);
        wall(-10, -3, 10, 3, 4);
        hiddenFar = vertex(-1, 0, 4);
        openFar = vertex(2, 0, 4);
        // With scale s, the default tolerance 0.01 is 0.01 / s in model units.
        justBehind = vertex(-1, -0.2f, 2 + 0.005f / scale);
        wellBehind = vertex(-1, -0.4f, 2 + 0.02f / scale);
        behindCamera = vertex(0, 0, -1);
        outside = vertex(30, 0, 4);
        facingAway = vertex(3, 0.5f, 4, 1);
        build(scale);
        camera(0, 0, 0, 100, 200, 100);
    }
    int run(unsigned flags, const char* depthFile = nullptr) {
        ReprojectWorkspace work;
        EXPECT_TRUE(reprojectCamera(*model.nvm, model, params, model.nvm->cameras[0], flags,
                                    depthFile, work));
        return model.nvm->cameras[0].seenCount;
    }
};

}  // namespace

TEST(Reproject, GreysEachUnprojectableVertexByItsReason) {
    TwoWalls s(2);
    EXPECT_EQ(s.run(GrayUnprojectable | Summary), 4);
    EXPECT_EQ(s.grey(s.behindCamera), kGreyTooClose);
    EXPECT_EQ(s.grey(s.outside), kGreyOutside);
    EXPECT_EQ(s.grey(s.hiddenFar), kGreyHidden);
    EXPECT_EQ(s.grey(s.wellBehind), kGreyHidden);  // 0.02 / s behind the surface
    for (uint32_t seen : {s.justBehind, s.openFar, s.nearWall, s.facingAway})
        EXPECT_EQ(s.grey(seen), 10) << seen;
    EXPECT_TRUE(s.model.flags & HasColors);
    EXPECT_TRUE(s.logged("Rescaled parameters for reprojection: z = 0 ... 0 +/- 0.005"));
    EXPECT_TRUE(s.logged("Constructed depth map using 4 triangles"));
    EXPECT_TRUE(s.logged("Cam 0 file cam0.jpg sees 4 features"));
}

TEST(Reproject, NoMapSeesEveryVertexInFrontAndInside) {
    TwoWalls s;
    EXPECT_EQ(s.run(NoMap | GrayUnprojectable), 6);
    EXPECT_EQ(s.grey(s.hiddenFar), 10);
    EXPECT_EQ(s.grey(s.wellBehind), 10);
    EXPECT_EQ(s.grey(s.behindCamera), kGreyTooClose);
    EXPECT_FALSE(s.logged("Constructed depth map using 4 triangles"));
}

// A floor seen at a slant: 1 below a camera 800 x 400 pixels wide (focal 400) that looks
// along it, from 2 to 8 ahead, in cells of 0.25 with a pit 3 cm deep at 6 ahead. The
// map's depth changes by up to 16 cm from pixel to pixel there, and every vertex lies
// up to half a pixel off its pixel's centre: a fixed 1 cm tolerance would turn away
// much of the floor, and the pit as well.
TEST(Reproject, FloorSeenAtASlantIsSeenWhole) {
    ReprojectScene s;
    constexpr int kAcross = 9, kAlong = 25;
    for (int j = 0; j < kAlong; ++j)
        for (int i = 0; i < kAcross; ++i) {
            const float z = 2 + 0.25f * float(j), x = -1 + 0.25f * float(i);
            s.vertex(x, (i == 4 && j == 16) ? -1.03f : -1.0f, z, 0);
            s.verts.back().ny = 1;
        }
    for (uint32_t j = 0; j + 1 < kAlong; ++j)
        for (uint32_t i = 0; i + 1 < kAcross; ++i) {
            const uint32_t a = j * kAcross + i;
            s.faces.push_back({a, a + 1, a + kAcross});
            s.faces.push_back({a + 1, a + kAcross + 1, a + kAcross});
        }
    s.build();
    s.camera(0, 0, 0, 400, 800, 400);
    ReprojectWorkspace work;
    ASSERT_TRUE(reprojectCamera(*s.model.nvm, s.model, s.params, s.model.nvm->cameras[0],
                                GrayUnprojectable, nullptr, work));
    for (uint32_t i = 0; i < s.model.vertexCount; ++i) EXPECT_EQ(s.grey(i), 10) << i;
}

// Beside a silhouette: a near wall at depth 2 ends at x = -0.008 (pixel column 99.6), a
// far wall at depth 4 behind it has vertices at x = -0.024 and 0.008 (columns 99.4 and
// 100.2). The photograph shows the far wall at pixel 100: its vertex there is seen, the
// one in pixel 99 hidden. The depth image keeps its generous fill, which covers pixel
// 100 with the near wall, half a pixel beyond its edge.
TEST(Reproject, SilhouetteHidesOnlyWhatItCovers) {
    ScratchDir dir;
    ReprojectScene s;
    s.wall(-3, -1.5f, -0.008f, 1.5f, 2);
    const uint32_t a = s.vertex(-10, -3, 4), b = s.vertex(10, -3, 4), c = s.vertex(10, 3, 4),
                   d = s.vertex(-10, 3, 4);
    const uint32_t behind = s.vertex(-0.024f, 0, 4), beside = s.vertex(0.008f, 0, 4);
    for (FaceRecord f : std::initializer_list<FaceRecord>{{a, b, beside},
                                                          {b, c, beside},
                                                          {c, behind, beside},
                                                          {c, d, behind},
                                                          {d, a, behind},
                                                          {a, beside, behind}})
        s.faces.push_back(f);
    s.build();
    s.camera(0, 0, 0, 100, 200, 100);
    ReprojectWorkspace work;
    const std::string depths = dir.file("depths.png");
    ASSERT_TRUE(reprojectCamera(*s.model.nvm, s.model, s.params, s.model.nvm->cameras[0],
                                GrayUnprojectable, depths.c_str(), work));
    EXPECT_EQ(s.grey(behind), kGreyHidden);
    EXPECT_EQ(s.grey(beside), 10);
    std::vector<unsigned char> image;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(image, w, h, depths), 0u);
    ASSERT_EQ(w, 200u);
    const unsigned char* row50 = &image[size_t(h - 1 - 50) * w * 4];  // upside down
    EXPECT_EQ(row50[100 * 4], 255 - 128);                             // depth 2 of at most 4
    EXPECT_EQ(row50[101 * 4], 0);
}

TEST(Reproject, VertexExactlyAtMinimumDepthIsTooClose) {
    TwoWalls s(2);
    s.params.minDepth = 8;  // z_min = 8 / s = 4: the far wall's depth
    s.run(GrayUnprojectable);
    EXPECT_EQ(s.grey(s.openFar), kGreyTooClose);
    EXPECT_EQ(s.grey(s.nearWall), kGreyTooClose);
    s.params.minDepth = 7.99f;
    s.run(GrayUnprojectable);
    EXPECT_EQ(s.grey(s.nearWall), kGreyTooClose);
}

TEST(Reproject, MaximumDepthHidesFartherVertices) {
    TwoWalls s;
    s.params.maxDepth = 3;
    EXPECT_EQ(s.run(GrayUnprojectable), 2);  // only the near wall's vertices remain
    EXPECT_EQ(s.grey(s.openFar), kGreyHidden);
    EXPECT_EQ(s.grey(s.nearWall), 10);
}

TEST(Reproject, DeleteWinsOverGrey) {
    TwoWalls s;
    s.run(DeleteUnprojectable | GrayUnprojectable);
    EXPECT_TRUE(s.deleted(s.hiddenFar));
    EXPECT_TRUE(s.deleted(s.outside));
    EXPECT_FALSE(s.deleted(s.openFar));
    for (uint32_t i = 0; i < s.model.vertexCount; ++i) EXPECT_EQ(s.grey(i), 10) << i;
}

TEST(Reproject, DotRangeKeepsSurfacesFacingTheCamera) {
    TwoWalls s;
    s.params.minDot = -1;
    s.params.maxDot = -0.2f;
    EXPECT_EQ(s.run(GrayUnprojectable), 3);
    EXPECT_EQ(s.grey(s.facingAway), kGreyFacingAway);
    EXPECT_EQ(s.grey(s.openFar), 10);
}

TEST(Reproject, UndeleteAndMarkActOnProjectableVerticesOnly) {
    TwoWalls s;
    for (uint32_t i = 0; i < s.model.vertexCount; ++i) s.model.vertexFlags[i] = kVertexDeleted;
    s.run(UndeleteColorable | MarkProjectable);
    EXPECT_FALSE(s.deleted(s.openFar));
    EXPECT_TRUE(s.selected(s.openFar));
    EXPECT_TRUE(s.deleted(s.hiddenFar));
    EXPECT_FALSE(s.selected(s.hiddenFar));
    EXPECT_FALSE(s.model.flags & HasColors);
}

TEST(Reproject, SelectionLimitsTheVerticesConsidered) {
    TwoWalls s;
    s.model.vertexFlags[s.openFar] = kVertexSelected;
    s.model.vertexFlags[s.hiddenFar] = kVertexSelected;
    for (unsigned extra : {0u, unsigned(NoMap)}) {
        EXPECT_EQ(s.run(SelectionOnly | GrayUnprojectable | extra), extra ? 2 : 1);
        EXPECT_EQ(s.grey(s.outside), 10);
    }
}

TEST(Reproject, DepthImageIsTheMapUpsideDown) {
    ScratchDir dir;
    ReprojectScene s;
    s.wall(-3, 0.5f, 3, 2, 2);  // covers map rows 2000 to 2999 at depth 2
    s.wall(-9, -9, 9, 9, 4);    // the rest at depth 4
    s.build();
    s.camera(0, 0, 0, 2000, 4000, 3000);
    ReprojectWorkspace work;
    std::string path = dir.file("d.png");
    ASSERT_TRUE(reprojectCamera(*s.model.nvm, s.model, s.params, s.model.nvm->cameras[0], 0,
                                path.c_str(), work));
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(rgba, w, h, path), 0u);
    ASSERT_EQ(w, 4000u);
    ASSERT_EQ(h, 3000u);
    auto texel = [&](unsigned x, unsigned y) { return &rgba[(size_t(y) * w + x) * 4]; };
    // m is the largest depth, 4: depth 2 gives D = round(127.5) = 128, grey 127.
    EXPECT_EQ(texel(0, 0)[0], 127);  // first row: the map's bottom row
    EXPECT_EQ(texel(3999, 999)[1], 127);
    EXPECT_EQ(texel(0, 1000)[0], 0);  // depth 4 = m: black
    EXPECT_EQ(texel(0, 2999)[2], 0);
    EXPECT_EQ(texel(0, 2999)[3], 255);
    // With a maximum depth of 8, m = 8: depth 4 is D = 128, depth 2 is D = 64.
    s.params.maxDepth = 8;
    rgba.clear();  // decode appends
    ASSERT_TRUE(reprojectCamera(*s.model.nvm, s.model, s.params, s.model.nvm->cameras[0], 0,
                                path.c_str(), work));
    ASSERT_EQ(lodepng::decode(rgba, w, h, path), 0u);
    EXPECT_EQ(texel(0, 0)[0], 191);
    EXPECT_EQ(texel(0, 2999)[0], 127);
}

TEST(Reproject, DepthFileInMissingFolderIsReported) {
    TwoWalls s;
    EXPECT_EQ(s.run(0, "/nonexistent-velmo-folder/d.png"), 4);
    bool reported = false;
    for (const std::string& line : s.logLines())
        reported |= line.rfind("Cannot save depth map /nonexistent-velmo-folder/d.png: ", 0) == 0;
    EXPECT_TRUE(reported);
}

namespace {

// Vertices on the plane z = 5 that project exactly onto pixels of a 200 x 200 image
// (focal 100): pixel (100 + 20x, 100 + 20y). No faces, so the depth map stays empty.
struct CursorScene : ReprojectScene {
    explicit CursorScene(int matches) {
        const float spots[5][2] = {{0, 0}, {0.2f, 0}, {0, 0.2f}, {-0.2f, 0}, {0, -0.2f}};
        for (int i = 0; i < matches; ++i) vertex(spots[i][0], spots[i][1], 5);
        vertex(2.5f, 0, 5);  // normalised x 0.5: outside the cursor circle
        build();
        NvmCamera& cam = camera(0, 0, 0, 100, 200, 200);
        cam.cursor[0] = 0.01f;
        cam.cursor[1] = 0.01f;
        params.rasterRange = 0.1f;
    }
};

}  // namespace

TEST(Reproject, ThrowCursorWithFiveMatchesInterpolates) {
    CursorScene s(5);
    ReprojectWorkspace work;
    NvmCamera& cam = s.model.nvm->cameras[0];
    ASSERT_TRUE(reprojectCamera(*s.model.nvm, s.model, s.params, cam, ThrowCursor, nullptr, work));
    EXPECT_TRUE(s.logged("Constructed depth map using 0 triangles"));
    EXPECT_EQ(cam.seenCount, 6);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(s.selected(i)) << i;
    EXPECT_FALSE(s.selected(5));
    EXPECT_EQ(cam.bestVertex, 0);
    EXPECT_TRUE(
        s.logged("Best match is at pixel pos 0.000 0.000, dist 0.01, vert #0 at 0.000000 0.000000 "
                 "5.000000"));
    ASSERT_TRUE(s.model.markerPoint.valid);
    EXPECT_NEAR(s.model.markerPoint.x, 0.05f, 1e-4);
    EXPECT_NEAR(s.model.markerPoint.y, 0.05f, 1e-4);
    EXPECT_NEAR(s.model.markerPoint.z, 5.0f, 1e-4);
    EXPECT_TRUE(s.logged("Reprojection obtained through SVD, interpolated to: 0.05 0.05 5.00"));
    EXPECT_FLOAT_EQ(cam.cursor[0], 0.01f);  // the cursor stays
}

TEST(Reproject, ThrowCursorWithFourMatchesTakesTheBestVertex) {
    CursorScene s(4);
    ReprojectWorkspace work;
    NvmCamera& cam = s.model.nvm->cameras[0];
    ASSERT_TRUE(reprojectCamera(*s.model.nvm, s.model, s.params, cam, ThrowCursor, nullptr, work));
    EXPECT_EQ(cam.bestVertex, 0);
    ASSERT_TRUE(s.model.markerPoint.valid);
    EXPECT_EQ(s.model.markerPoint.z, 5.0f);
    EXPECT_EQ(s.model.markerPoint.x, 0.0f);
    EXPECT_EQ(cam.cursor[0], 0.0f);  // moved onto the best match
    EXPECT_EQ(cam.cursor[1], 0.0f);
    EXPECT_FALSE(s.logged("Reprojection obtained through SVD, interpolated to: 0.05 0.05 5.00"));
}

TEST(Reproject, ThrowCursorWithoutMatchLeavesTheMarkerInvalid) {
    CursorScene s(1);
    s.model.markerPoint = {1, 2, 3, 1};
    s.model.nvm->cameras[0].cursor[0] = -0.9f;
    ReprojectWorkspace work;
    ASSERT_TRUE(reprojectCamera(*s.model.nvm, s.model, s.params, s.model.nvm->cameras[0],
                                ThrowCursor, nullptr, work));
    EXPECT_FALSE(s.model.markerPoint.valid);
}

TEST(Reproject, UnusableFocalLengthIsRefusedAndTheNextCameraGoesOn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float focal : {0.0f, nan, -100.0f}) {
        TwoWalls s;
        NvmCamera& bad = s.model.nvm->cameras[0];
        bad.focal = focal;
        bad.seenCount = 7;
        s.camera(0, 0, 0, 100, 200, 100);
        ReprojectWorkspace work;
        reprojectAllCameras(*s.model.nvm, s.model, s.params, GrayUnprojectable, nullptr, work);
        const NvmData& nvm = *s.model.nvm;
        EXPECT_EQ(nvm.cameras[0].seenCount, 0);
        EXPECT_EQ(nvm.cameras[1].seenCount, 4);
        char expected[80];
        std::snprintf(expected, sizeof expected, "Cannot reproject camera 0: focal length %g",
                      double(focal));
        EXPECT_TRUE(s.logged(expected)) << expected;
    }
}

TEST(Reproject, CameraInsideAClosedMesh) {
    // A box around the camera: only its far side is in front of the camera; the sides
    // reach behind it and are left out of the depth map.
    ReprojectScene s;
    s.wall(-1, -1, 1, 1, 1);
    uint32_t middle = s.vertex(0, 0, 1);
    s.wall(-1, -1, 1, 1, -1);
    for (float x : {-1.0f, 1.0f}) {
        uint32_t a = s.vertex(x, -1, -1), b = s.vertex(x, 1, -1), c = s.vertex(x, 1, 1),
                 d = s.vertex(x, -1, 1);
        s.faces.push_back({a, b, c});
        s.faces.push_back({a, c, d});
    }
    s.build();
    s.camera(0, 0, 0, 50, 200, 100);
    ReprojectWorkspace work;
    ASSERT_TRUE(reprojectCamera(*s.model.nvm, s.model, s.params, s.model.nvm->cameras[0],
                                GrayUnprojectable, nullptr, work));
    EXPECT_TRUE(s.logged("Constructed depth map using 2 triangles"));
    EXPECT_EQ(s.grey(middle), 10);
}

// Photographs of different sizes, larger first, recoloured one after the other through
// one workspace (the kept buffers of the first outlive it) give the colours each gives
// through a workspace of its own; with the sizes known (decoded beside the depth map) or
// not (decoded first).
TEST(Reproject, KeptPhotographBuffersRecolourAsFreshOnes) {
    const std::string dir = std::string(VELMO_TEST_DATA) + "/jpeg";
    const struct {
        const char* file;
        float width, height;
    } photos[] = {{"leuven_crop.jpg", 237, 175}, {"video-001.jpeg", 150, 103}};
    for (bool sizesKnown : {true, false}) {
        SCOPED_TRACE(sizesKnown ? "sizes known" : "sizes unknown");
        auto scene = [&] {
            auto s = std::make_unique<ReprojectScene>();
            for (int y = -40; y < 40; ++y)
                for (int x = -60; x < 60; ++x) s->vertex(0.05f * float(x), 0.05f * float(y), 5);
            s->build();
            s->model.nvm->directory = dir;
            for (const auto& p : photos) {
                NvmCamera& c =
                    s->camera(0, 0, 0, 150, sizesKnown ? p.width : 0, sizesKnown ? p.height : 0);
                c.fileName = p.file;
            }
            return s;
        };
        auto kept = scene(), fresh = scene();
        ReprojectWorkspace shared;
        for (unsigned i = 0; i < 2; ++i) {
            const unsigned flags = RecolorProjectable | NoMap;
            NvmData& k = *kept->model.nvm;
            ASSERT_TRUE(reprojectCamera(k, kept->model, kept->params, k.cameras[i], flags, nullptr,
                                        shared));
            EXPECT_GT(shared.images.heldBytes(), 0u);
            ReprojectWorkspace own;
            NvmData& f = *fresh->model.nvm;
            ASSERT_TRUE(
                reprojectCamera(f, fresh->model, fresh->params, f.cameras[i], flags, nullptr, own));
            EXPECT_EQ(k.cameras[i].seenCount, f.cameras[i].seenCount);
            for (uint32_t v = 0; v < kept->model.vertexCount; ++v) {
                const VertexRecord &a = kept->model.vertices[v], &b = fresh->model.vertices[v];
                ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b)
                    << "camera " << i << " vertex " << v;
            }
        }
    }
}
