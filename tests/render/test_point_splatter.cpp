// Point clouds drawn on the processor against the same clouds drawn by the GL from display
// lists: real frames of both, read back from PNG files, must agree but for a small share of
// pixels, in every view, with selections, deletions, decimation, fog, light, meshes in
// among the points and coordinates of a real survey; and the splatter's own rules checked
// without the GL.
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "RenderTestSupport.h"
#include "render/DecimationRandom.h"
#include "render/PointSplatter.h"
#include "support/ScratchDir.h"

namespace rendertest {
namespace {

// The share of pixels the two pictures may differ in: points on a pixel's border that the
// two round into neighbouring pixels (about a thousandth of the pixels here).
constexpr double kSmallShare = 0.005;

// Pixels whose colours differ by more than a rounding step in some channel.
int differingPixels(const Image& a, const Image& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs |= std::abs(a.rgba[i + c] - b.rgba[i + c]) > 2;
        n += differs ? 1 : 0;
    }
    return n;
}

// A cloud of `count` points scattered over a box, coloured by position; every 50th point
// selected, every 70th deleted, normals pointing anywhere.
std::unique_ptr<velModel> cloud(velRenderer& r, uint32_t count, float half, float depth,
                                uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> across(-half, half), deep(-depth, depth), unit(-1, 1);
    std::vector<VertexRecord> points;
    for (uint32_t i = 0; i < count; ++i) {
        VertexRecord v = vertex(deep(rng), across(rng), across(rng));
        v.r = static_cast<uint8_t>(128 + v.y / half * 120);
        v.g = static_cast<uint8_t>(128 + v.z / half * 120);
        v.b = static_cast<uint8_t>(i % 256);
        v.nx = unit(rng), v.ny = unit(rng), v.nz = unit(rng);
        points.push_back(v);
    }
    auto m = makeModel(r, points);
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 50 == 0) m->vertexFlags[i] |= kVertexSelected;
        if (i % 70 == 0) m->vertexFlags[i] |= kVertexDeleted;
    }
    r.selectionChanged(m.get());
    return m;
}

// A slanted wall of two triangles right of the view's middle, from distance d on, with
// points in front of it and behind.
std::unique_ptr<velModel> wall(velRenderer& r, float d) {
    return makeModel(r,
                     {vertex(d, -2, 0, 90, 30, 200), vertex(d, 2, 0, 90, 30, 200),
                      vertex(d + 3, 2, 2.5f, 90, 30, 200), vertex(d + 3, -2, 2.5f, 90, 30, 200)},
                     {{0, 1, 2}, {0, 2, 3}});
}

// The orthographic views sized to the scene.
void orthographicViews(velRenderer& r) {
    for (int kind : {ViewPlan, ViewProfile, ViewXsect}) r.views[kind].zoom = 8.0f;
    r.views[ViewXsect].clip = 3.0f;
    r.views[ViewXsect].offset = 6.0f;
}

class PointSplatting : public RenderTest {
protected:
    // Draws the scene by the GL and splatted; returns the share of pixels that differ
    // and checks that the scene showed something.
    double compare(const std::string& name) {
        renderer().splatPoints = false;
        const Image gl = draw(name + "-gl");
        renderer().splatPoints = true;
        const Image splat = draw(name + "-splat");
        EXPECT_GT(gl.countNonBlack(), 2000) << name;
        return static_cast<double>(differingPixels(gl, splat)) / (640.0 * 480.0);
    }
};

TEST_F(PointSplatting, MatchesTheGlPictureInEveryViewAndSetting) {
    using Models = std::vector<std::unique_ptr<velModel>>;
    struct Case {
        const char* name;
        std::function<void(velRenderer_Headless&, Models&)> set;
    };
    const Case cases[] = {
        {"caver", [](velRenderer_Headless&, Models&) {}},
        {"plan",
         [](velRenderer_Headless& r, Models&) {
             orthographicViews(r);
             r.viewMode = ViewPlan;
         }},
        {"fourview",
         [](velRenderer_Headless& r, Models&) {
             orthographicViews(r);
             r.viewMode = ViewFourview;
         }},
        {"fog", [](velRenderer_Headless& r, Models&) { r.views[ViewCaver].fog = 9.0f; }},
        {"lit",
         [](velRenderer_Headless& r, Models& ms) {
             for (auto& m : ms) m->flags |= HasNormals;
             r.lightOn();
             r.light.linear = 0.05f;
         }},
        {"uncoloured-lit-fog",
         [](velRenderer_Headless& r, Models& ms) {
             for (auto& m : ms) {
                 m->flags = (m->flags | HasNormals) & ~static_cast<uint32_t>(HasColors);
                 r.modelChanged(m.get());
             }
             r.views[ViewCaver].fog = 12.0f;
         }},
        // Eye-dome lighting: by the splatter on its own threads when it draws every shaded
        // model, by the GL pass over the depth when a mesh is shaded too.
        {"eye-dome",
         [](velRenderer_Headless& r, Models& ms) {
             for (auto& m : ms) {
                 m->flags &= ~static_cast<uint32_t>(HasColors);
                 r.modelChanged(m.get());
             }
         }},
        {"eye-dome-all",
         [](velRenderer_Headless& r, Models&) {
             r.eyeDome = {true, true};
         }},
        {"decimated",
         [](velRenderer_Headless& r, Models& ms) {
             ms[0]->decimationRate = 3;
             r.modelChanged(ms[0].get());
             r.autoRate = 4;
         }},
        {"transformed",
         [](velRenderer_Headless&, Models& ms) {
             // Turned a quarter about y, halved, moved aside.
             const float m[16] = {0, 0, -0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 1, 0.5f, 1.5f, 1};
             std::copy(m, m + 16, ms[1]->affineMatrix);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetView();
        models.clear();
        renderer().z = 0.3f;
        models.push_back(cloud(renderer(), 40000, 3.0f, 4.0f, 1));
        models[0]->affineMatrix[12] = 6.0f;  // ahead of the camera, which looks along +x
        models.push_back(cloud(renderer(), 20000, 2.0f, 2.0f, 2));
        models[1]->affineMatrix[12] = 5.0f;
        models.push_back(wall(renderer(), 4.0f));
        c.set(renderer(), models);
        EXPECT_LT(compare(c.name), kSmallShare);
    }
}

// A point cloud as a scanner at a real site gives it, read from a file: a northing of
// 5,000 km and an easting of 500 km, seen from the camera moved there too.
TEST_F(PointSplatting, MatchesTheGlPictureAtRealWorldCoordinates) {
    constexpr double north = 5000000, east = 500000;
    constexpr int n = 300;
    std::string text = "COFF\n" + std::to_string(n * n) + " 0 0\n";
    char line[160];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = 2.0 + 6.0 * i / n, z = -3.0 + 6.0 * j / n;
            const double y = -1.0 + 0.3 * std::sin(2 * x) * std::cos(3 * z);
            std::snprintf(line, sizeof line, "%.4f %.4f %.4f %d %d %d\n", north + x, y, east + z,
                          40 + i % 200, 40 + j % 200, 120);
            text += line;
        }
    ScratchDir dir;
    const std::string file = dir.write("scan.off", text);
    models.push_back(std::make_unique<velModel>(&renderer()));
    ASSERT_TRUE(models.back()->loadFile(file.c_str(), false, nullptr)) << lastError();
    velRenderer& r = renderer();
    r.x = toStored(north, r.origin.x);
    r.y = 0.5f;
    r.z = toStored(east, r.origin.z);
    r.pitch = -0.3f;
    EXPECT_LT(compare("real-world"), kSmallShare);
    r.viewMode = ViewPlan;
    r.views[ViewPlan].zoom = 5.0f;
    EXPECT_LT(compare("real-world-plan"), kSmallShare);
}

// What the picture holds, without the GL: which pixel a point lands on, the depth order,
// and the same picture whatever the number of threads.
TEST(PointSplatter, LandsPointsOnTheirPixelsNearestFirstWhateverTheThreads) {
    velModel model(nullptr);
    model.resizeBuffers(3, 0);
    // Orthographic view of x, y in [-4, 4] onto 8 x 8 pixels, looking down -z.
    model.vertices[0] = vertex(-3.5f, -3.5f, -1.0f, 10, 20, 30);  // pixel (0, 0), far
    model.vertices[1] = vertex(-3.5f, -3.5f, 0.5f, 40, 50, 60);   // same pixel, nearer
    model.vertices[2] = vertex(2.2f, 1.9f, 0.0f, 70, 80, 90);     // pixel (6, 5)
    for (uint32_t i = 0; i < 3; ++i) model.vertexFlags[i] = 0;
    model.flags |= Loaded | ShowPoints | HasColors;
    SplatView view;
    view.width = view.height = 8;
    view.projection = projectionMatrix({4, 4, -2, 2, false});
    PointSplatter splatter;
    splatter.draw(view, {{&model, nullptr, false, false, {}}});
    const SplatFrame& f = splatter.frame();
    ASSERT_EQ(f.colour.size(), 64u);
    EXPECT_EQ(f.colour[0], 40u | 50u << 8 | 60u << 16 | 255u << 24);
    EXPECT_NEAR(f.depth[0], 0.5f - 0.5f / 4, 1e-6);  // eye z -0.5 of a volume 4 deep
    EXPECT_EQ(f.colour[5 * 8 + 6], 70u | 80u << 8 | 90u << 16 | 255u << 24);
    EXPECT_EQ(f.colour[1], 255u << 24);  // black where no point fell
    EXPECT_EQ(f.depth[1], 1.0f);

    // A large cloud drawn with helper threads is the picture of one thread.
    velModel big(nullptr);
    const uint32_t count = 1200000;
    big.resizeBuffers(count, 0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-4.5f, 4.5f);
    for (uint32_t i = 0; i < count; ++i) {
        big.vertices[i] = vertex(d(rng), d(rng), d(rng) * 0.4f, uint8_t(i), uint8_t(i >> 8), 7);
        big.vertexFlags[i] = 0;
    }
    big.flags |= Loaded | ShowPoints | HasColors;
    view.width = 64, view.height = 48;
    const std::vector<uint64_t> keep = decimationMask(count, 2, 99);
    PointSplatter one(0), several(3);
    for (const uint64_t* mask : {static_cast<const uint64_t*>(nullptr), keep.data()}) {
        one.draw(view, {{&big, mask, false, false, {}}});
        several.draw(view, {{&big, mask, false, false, {}}});
        EXPECT_TRUE(one.frame().colour == several.frame().colour);
        EXPECT_TRUE(one.frame().depth == several.frame().depth);
    }
}

TEST(PointSplatter, DecimationMaskKeepsWhatTheListsKeep) {
    EXPECT_TRUE(decimationMask(1000, 1, 5).empty());
    const std::vector<uint64_t> mask = decimationMask(1000, 4, 5);
    DecimationFilter filter(4, 5);
    for (uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ((mask[i / 64] >> (i % 64)) & 1, filter.keep() ? 1u : 0u) << i;
}

}  // namespace
}  // namespace rendertest
