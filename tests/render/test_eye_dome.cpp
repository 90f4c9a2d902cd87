// Eye-dome lighting: the shading worked out from depth values (steps darken what lies
// behind them, flat and lone surfaces stay, the picture does not change with distance
// in the perspective view), and the pass in real frames: on for clouds with neither
// colours nor normals, off for the rest, and chosen for every model by the command's
// state, in each quadrant of the four-view layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RenderTestSupport.h"
#include "render/EyeDome.h"

namespace {

using rendertest::Image;
using rendertest::makeModel;
using rendertest::RenderTest;
using rendertest::vertex;

constexpr int kW = 8, kH = 6;

// The depth-buffer value of a distance in the perspective view.
float perspectiveDepth(float z, const EyeDomeView& v) {
    return (v.farPlane / (v.farPlane - v.nearPlane)) * (1.0f - v.nearPlane / z);
}

// Shades of a kW x kH block of distances (0: nothing drawn there).
std::vector<uint8_t> shadeOf(const std::vector<float>& distances, const EyeDomeView& view) {
    std::vector<float> depth(distances.size());
    for (size_t i = 0; i < depth.size(); ++i) {
        const float z = distances[i];
        if (z == 0.0f) depth[i] = 1.0f;
        else if (view.perspective) depth[i] = perspectiveDepth(z, view);
        else depth[i] = (z - view.nearPlane) / (view.farPlane - view.nearPlane);
    }
    std::vector<uint8_t> shade(depth.size());
    eyeDomeShade(depth.data(), kW, kH, view, shade.data());
    return shade;
}

EyeDomeView orthographic() {
    EyeDomeView v;
    v.nearPlane = -50.0f;
    v.farPlane = 50.0f;
    v.halfHeight = 10.0f;
    return v;
}

EyeDomeView perspective() {
    EyeDomeView v;
    v.perspective = true;
    v.nearPlane = 0.1f;
    v.farPlane = 10000.0f;
    v.halfHeight = 0.1f * std::tan(0.5236f);  // 60 degrees
    return v;
}

// Columns 0-3 at `nearZ`, columns 4-7 at `farZ`, the top row empty.
std::vector<float> step(float nearZ, float farZ) {
    std::vector<float> z(kW * kH);
    for (int y = 0; y < kH - 1; ++y)
        for (int x = 0; x < kW; ++x) z[y * kW + x] = x < 4 ? nearZ : farZ;
    return z;
}

TEST(EyeDomeShade, AStepDarkensWhatLiesBehindItAndNothingElse) {
    for (const EyeDomeView& view : {orthographic(), perspective()}) {
        const std::vector<uint8_t> s = shadeOf(step(10.0f, 12.0f), view);
        for (int y = 0; y < kH - 1; ++y) {
            EXPECT_EQ(s[y * kW + 3], 255) << "the near side of the step, row " << y;
            EXPECT_LT(s[y * kW + 4], 128) << "the far side of the step, row " << y;
            EXPECT_EQ(s[y * kW + 6], 255) << "flat beyond the step, row " << y;
        }
        // Where nothing was drawn stays as it is, and is nobody's neighbour in front.
        for (int x = 0; x < kW; ++x) EXPECT_EQ(s[(kH - 1) * kW + x], 255);
        EXPECT_EQ(s[(kH - 2) * kW + 6], 255);
    }
}

TEST(EyeDomeShade, DeeperStepsAreDarkerAndTheDarkestKeepsATrace) {
    const std::vector<uint8_t> small = shadeOf(step(10.0f, 10.05f), orthographic());
    const std::vector<uint8_t> deep = shadeOf(step(10.0f, 11.0f), orthographic());
    const std::vector<uint8_t> cliff = shadeOf(step(10.0f, 40.0f), orthographic());
    EXPECT_LT(small[2 * kW + 4], 255);
    EXPECT_LT(deep[2 * kW + 4], small[2 * kW + 4]);
    EXPECT_LE(cliff[2 * kW + 4], deep[2 * kW + 4]);
    EXPECT_GT(cliff[2 * kW + 4], 0);
}

TEST(EyeDomeShade, PerspectiveShadingDoesNotChangeWithDistance) {
    // The same shape twice as far away looks the same in the perspective view.
    const std::vector<uint8_t> nearer = shadeOf(step(10.0f, 10.4f), perspective());
    const std::vector<uint8_t> farther = shadeOf(step(20.0f, 20.8f), perspective());
    for (size_t i = 0; i < nearer.size(); ++i) EXPECT_NEAR(nearer[i], farther[i], 2) << i;
    EXPECT_LT(nearer[2 * kW + 4], 255);
}

// Two walls of points in front of the perspective camera, dense enough to cover every
// pixel: a large far one at x = 6 and a small near one at x = 4 over the upper right
// quarter of the middle.
std::vector<VertexRecord> walls(uint8_t grey) {
    std::vector<VertexRecord> points;
    for (int i = 0; i <= 600; ++i)
        for (int j = 0; j <= 600; ++j) {
            const float u = static_cast<float>(i) / 150.0f - 2.0f;
            const float v = static_cast<float>(j) / 150.0f - 2.0f;
            points.push_back(vertex(6.0f, u, v, grey, grey, grey));
        }
    for (int i = 0; i <= 300; ++i)
        for (int j = 0; j <= 300; ++j) {
            const float u = static_cast<float>(i) / 300.0f;
            const float v = static_cast<float>(j) / 300.0f;
            points.push_back(vertex(4.0f, u, v, grey, grey, grey));
        }
    return points;
}

class EyeDome : public RenderTest {
protected:
    // A cloud of walls; without colours of its own it is drawn in the uncoloured grey.
    velModel& addWalls(bool coloured) {
        auto m = makeModel(renderer(), walls(200));
        if (!coloured) {
            m->flags &= ~static_cast<uint32_t>(HasColors);
            renderer().modelChanged(m.get());
        }
        models.push_back(std::move(m));
        return *models.back();
    }

    // Greys of the far wall just left of the near wall's edge (shaded: the darkest of
    // three columns, as the edge may fall on either side of a pixel) and well away from
    // it (flat), and of the near wall beside its edge, in the view at (x0, y0) of size
    // w x h (rows from the top).
    struct Probe {
        int edge, flat, nearSide;
    };
    Probe probe(const Image& image, unsigned x0 = 0, unsigned y0 = 0, unsigned w = 640,
                unsigned h = 480) {
        const unsigned cx = x0 + w / 2, cy = y0 + h / 2, row = cy - h / 8;
        int edge = 255;
        for (unsigned c = cx - 3; c < cx; ++c) edge = std::min<int>(edge, image.at(c, row)[0]);
        return {edge, image.at(cx - w / 5, cy + h / 8)[0], image.at(cx + 3, row)[0]};
    }
};

TEST_F(EyeDome, CloudsWithoutColoursOrNormalsAreShadedByDefault) {
    addWalls(false);
    const Probe p = probe(draw("uncoloured"));
    EXPECT_LT(p.edge, 150) << "behind the near wall's edge";
    EXPECT_EQ(p.flat, 200);
    EXPECT_EQ(p.nearSide, 200);
    renderer().eyeDome = {true, false};
    EXPECT_EQ(probe(draw("uncoloured-off")).edge, 200);
}

TEST_F(EyeDome, ColouredCloudsAndCloudsWithNormalsStayFlatUnlessChosen) {
    velModel& cloud = addWalls(true);
    EXPECT_EQ(probe(draw("coloured")).edge, 200);
    // Normals towards the camera: lit by the lamp there, not shaded by depth.
    cloud.flags &= ~static_cast<uint32_t>(HasColors);
    cloud.flags |= HasNormals;
    for (uint32_t i = 0; i < cloud.vertexCount; ++i) {
        cloud.vertices[i].nx = -1.0f;
        cloud.vertices[i].ny = 0.0f;
    }
    renderer().modelChanged(&cloud);
    const Probe lit = probe(draw("normals"));
    EXPECT_GT(lit.flat, 100);
    EXPECT_NEAR(lit.edge, lit.flat, 12);
    renderer().eyeDome = {true, true};
    EXPECT_LT(probe(draw("normals-on")).edge, lit.flat - 50);
}

// Splatted clouds are shaded by the splatter, drawn clouds by the GL pass over the depth
// read back: the pictures agree but for points on pixel borders. The splatter shades each
// cloud on its own: a coloured cloud beside a shaded one stays flat.
TEST_F(EyeDome, SplattedCloudsAreShadedAsTheGlPassShadesDrawnOnes) {
    addWalls(false);
    renderer().splatPoints = false;
    const Image gl = draw("drawn");
    renderer().splatPoints = true;
    const Image splat = draw("splatted");
    EXPECT_LT(probe(splat).edge, 150);
    int differing = 0;
    for (size_t i = 0; i < gl.rgba.size() && i < splat.rgba.size(); i += 4)
        differing += std::abs(gl.rgba[i] - splat.rgba[i]) > 2 ? 1 : 0;
    EXPECT_LT(differing, 640 * 480 / 200);

    models.clear();
    addWalls(true);
    velModel& other = addWalls(false);
    other.affineMatrix[13] = 100.0f;  // out of sight, but shaded
    EXPECT_EQ(probe(draw("coloured-beside-shaded")).edge, 200);
}

TEST_F(EyeDome, EachQuadrantOfTheFourViewsIsShadedOnItsOwn) {
    addWalls(false);
    renderer().viewMode = ViewFourview;
    const Image image = draw("fourview");
    // The perspective view is the upper right quadrant (rows from the top).
    const Probe p = probe(image, 320, 0, 320, 240);
    EXPECT_LT(p.edge, 150);
    EXPECT_EQ(p.nearSide, 200);
}

}  // namespace
