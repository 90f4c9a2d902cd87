// What a model's display list holds: points, faces and edges, selection and deletion
// marks, the decimated subset, the fitted plane and the marker, and the list's life.
#include "RenderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "render/DecimationRandom.h"
#include "render/GlHeaders.h"

using rendertest::Image;
using rendertest::makeModel;
using rendertest::RenderTest;
using rendertest::vertex;

namespace {

// In plan at zoom 320 one world unit is one pixel: world x counts pixel rows up from the
// centre, world z pixel columns right of it.
constexpr float kPixelZoom = 320.0f;

VertexRecord atPixel(unsigned column, unsigned rowFromBottom, uint8_t r, uint8_t g, uint8_t b) {
    return vertex(static_cast<float>(rowFromBottom) - 240.0f + 0.5f, -1.0f,
                  static_cast<float>(column) - 320.0f + 0.5f, r, g, b);
}

// Two triangles, left and right of the centre, sharing no vertex.
std::vector<VertexRecord> twoTriangles() {
    return {vertex(-50, -1, -150, 200, 100, 0), vertex(50, -1, -150, 200, 100, 0),
            vertex(0, -1, -50, 200, 100, 0),    vertex(-50, -1, 50, 200, 100, 0),
            vertex(50, -1, 50, 200, 100, 0),    vertex(0, -1, 150, 200, 100, 0)};
}

class ModelLists : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        renderer().viewMode = ViewPlan;
        renderer().views[ViewPlan].zoom = kPixelZoom;
        // A tiny trace so the cross-section mark stays out of the way.
        renderer().views[ViewXsect].zoom = 0.001f;
    }

    // A grid of one point per pixel away from the camera marks in the middle.
    std::unique_ptr<velModel> pointGrid(unsigned columns, unsigned rows) {
        std::vector<VertexRecord> v;
        for (unsigned j = 0; j < rows; ++j) {
            for (unsigned i = 0; i < columns; ++i)
                v.push_back(atPixel(20 + i, 255 + j, 10, 200, 90));
        }
        return makeModel(renderer(), v);
    }
};

TEST_F(ModelLists, PointsTakeTheirColoursSelectedAreYellowDeletedAreGone) {
    models.push_back(
        makeModel(renderer(), {atPixel(100, 300, 10, 20, 30), atPixel(110, 300, 40, 50, 60),
                               atPixel(120, 300, 70, 80, 90)}));
    velModel& m = *models[0];
    Image image = draw("points");
    EXPECT_TRUE(image.is(100, 479 - 300, 10, 20, 30));
    EXPECT_TRUE(image.is(110, 479 - 300, 40, 50, 60));
    EXPECT_TRUE(image.is(120, 479 - 300, 70, 80, 90));

    m.vertexFlags[0] = kVertexSelected;
    m.vertexFlags[1] = kVertexDeleted;
    m.vertexFlags[2] = kVertexSelected | kVertexDeleted;  // deleting keeps the selection bit
    renderer().selectionChanged(&m);
    image = draw("points-marked");
    EXPECT_TRUE(image.is(100, 479 - 300, 255, 255, 0));
    EXPECT_TRUE(image.black(110, 479 - 300));
    EXPECT_TRUE(image.black(120, 479 - 300));
}

TEST_F(ModelLists, DeletedVertexRemovesItsFacesInFaceAndEdgeModes) {
    models.push_back(makeModel(renderer(), twoTriangles(), {{0, 1, 2}, {3, 4, 5}}));
    velModel& m = *models[0];
    Image image = draw("faces");
    const int left = image.count(200, 100, 0, 0, 0, 320, 480);
    const int right = image.count(200, 100, 0, 320, 0, 640, 480);
    EXPECT_GT(left, 4000);
    EXPECT_NEAR(right, left, left / 50);

    m.vertexFlags[4] = kVertexDeleted;
    renderer().modelChanged(&m);
    image = draw("faces-deleted");
    EXPECT_EQ(image.count(200, 100, 0, 0, 0, 320, 480), left);
    EXPECT_EQ(image.count(200, 100, 0, 320, 0, 640, 480), 0);

    // Edges: outlines only, and still none for the face of the deleted vertex.
    m.flags = (m.flags & ~static_cast<uint32_t>(ShowFaces)) | ShowEdges;
    renderer().modelChanged(&m);
    image = draw("edges-deleted");
    const int outline = image.count(200, 100, 0, 0, 0, 320, 480);
    EXPECT_GT(outline, 200);
    EXPECT_LT(outline, left / 4);
    EXPECT_TRUE(image.black(static_cast<unsigned>(320 - 100), 479 - 240));  // inside, not filled
    EXPECT_EQ(image.count(200, 100, 0, 320, 0, 640, 480), 0);
}

TEST_F(ModelLists, SelectedFaceCornersAreYellow) {
    models.push_back(makeModel(renderer(), twoTriangles(), {{0, 1, 2}, {3, 4, 5}}));
    velModel& m = *models[0];
    for (uint32_t i = 3; i < 6; ++i) m.vertexFlags[i] = kVertexSelected;
    renderer().selectionChanged(&m);
    const Image image = draw("faces-selected");
    EXPECT_EQ(image.count(255, 255, 0, 0, 0, 320, 480), 0);
    EXPECT_GT(image.count(255, 255, 0, 320, 0, 640, 480), 4000);
}

TEST_F(ModelLists, PointsWinWhenPointsAndFacesAreBothShown) {
    auto model = makeModel(renderer(), twoTriangles(), {{0, 1, 2}, {3, 4, 5}});
    model->flags |= ShowPoints;
    renderer().modelChanged(model.get());
    models.push_back(std::move(model));
    EXPECT_EQ(draw("points-and-faces").count(200, 100, 0), 6);
}

TEST_F(ModelLists, BadFaceIndexIsSkippedNotRead) {
    models.push_back(makeModel(renderer(), twoTriangles(), {{0, 1, 2}, {3, 4, 5}}));
    velModel& m = *models[0];
    m.faces[1].c = 6000000;  // beyond the vertex array
    renderer().modelChanged(&m);
    const Image image = draw("bad-index");
    EXPECT_GT(image.count(200, 100, 0, 0, 0, 320, 480), 4000);
    EXPECT_EQ(image.count(200, 100, 0, 320, 0, 640, 480), 0);
}

TEST_F(ModelLists, DecimationKeepsAStableHalvingSubset) {
    constexpr unsigned kColumns = 600, kRows = 200, kPoints = kColumns * kRows;
    models.push_back(pointGrid(kColumns, kRows));
    velModel& m = *models[0];
    EXPECT_EQ(draw("decimate-0").count(10, 200, 90), static_cast<int>(kPoints));
    for (uint32_t rate : {1u, 2u, 4u, 8u}) {
        m.decimationRate = rate;
        renderer().modelChanged(&m);
        DecimationFilter filter(rate, m.decimationSeed);
        int expected = 0;
        for (unsigned i = 0; i < kPoints; ++i) expected += filter.keep() ? 1 : 0;
        const int drawn = draw("decimate").count(10, 200, 90);
        SCOPED_TRACE(rate);
        EXPECT_EQ(drawn, expected);
        const double mean = kPoints / double(1u << (rate - 1));
        EXPECT_NEAR(drawn, mean, 5.0 * std::sqrt(mean) + 1.0);
    }
    // A deleted point still takes its draw, so the others keep their fate.
    m.decimationRate = 2;
    renderer().modelChanged(&m);
    const Image before = draw("decimate-before");
    const bool firstKept = before.is(20, 479 - 255, 10, 200, 90);
    m.vertexFlags[0] = kVertexDeleted;
    renderer().modelChanged(&m);
    const Image after = draw("decimate-after");
    EXPECT_EQ(after.count(10, 200, 90), before.count(10, 200, 90) - (firstKept ? 1 : 0));
    EXPECT_TRUE(after.black(20, 479 - 255));
    EXPECT_EQ(after.count(10, 200, 90, 21, 0, 640, 480),
              before.count(10, 200, 90, 21, 0, 640, 480));
}

TEST_F(ModelLists, DecimationThinsFacesToo) {
    // 4000 thin triangles side by side, each its own column.
    std::vector<VertexRecord> v;
    std::vector<FaceRecord> f;
    for (uint32_t i = 0; i < 400; ++i) {
        const float z = static_cast<float>(i) - 200.0f;
        v.push_back(vertex(-100, -1, z, 90, 90, 250));
        v.push_back(vertex(100, -1, z, 90, 90, 250));
        v.push_back(vertex(-100, -1, z + 1, 90, 90, 250));
        f.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    models.push_back(makeModel(renderer(), v, f));
    const int all = draw("faces-all").count(90, 90, 250);
    models[0]->decimationRate = 3;
    renderer().modelChanged(models[0].get());
    const int quarter = draw("faces-rate3").count(90, 90, 250);
    EXPECT_NEAR(static_cast<double>(quarter) / all, 0.25, 0.06);
}

TEST_F(ModelLists, FittedPlaneIsAPatchOfBluePointsWithANormal) {
    auto model = makeModel(renderer(), {atPixel(600, 450, 1, 2, 3)});
    model->planeValid = 1;
    model->planeRadius = 10.0f;
    model->planeCentre[0] = model->planeCentre[2] = 0.0f;
    model->planeCentre[1] = -1.0f;
    model->planeNormal[1] = 1.0f;
    model->planeBasis = std::make_unique<float[]>(9);
    const float basis[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};  // normal, then the two in-plane axes
    for (int i = 0; i < 9; ++i) model->planeBasis[i] = basis[i];
    renderer().planeChanged(model.get());
    models.push_back(std::move(model));

    const Image image = draw("plane");
    // Blue points only within the square of side 6 radii around the centre.
    const int inside = image.count(0, 0, 255, 320 - 32, 240 - 32, 320 + 32, 240 + 32);
    EXPECT_GT(inside, 1500);
    EXPECT_EQ(image.count(0, 0, 255), inside);
    EXPECT_GT(image.count(0, 0, 255, 320 - 32, 240 - 32, 320, 240),
              300);  // spread over all four quarters
    EXPECT_GT(image.count(0, 0, 255, 320, 240, 320 + 32, 240 + 32), 300);
    // The same patch after a recompile.
    renderer().planeChanged(models[0].get());
    EXPECT_EQ(draw("plane-again").rgba, image.rgba);

    // Seen from the side the patch is flat and the normal stands up from it.
    renderer().viewMode = ViewProfile;
    renderer().views[ViewProfile].zoom = kPixelZoom;
    const Image side = draw("plane-profile");
    EXPECT_GT(side.count(0, 0, 255, 310, 479 - 250, 330, 479 - 241), 6);
    EXPECT_EQ(side.count(0, 0, 255, 0, 0, 640, 479 - 252), 0);
}

TEST_F(ModelLists, MarkerCrossIsATenthOfAWorldUnitWhateverTheModelScale) {
    renderer().views[ViewPlan].zoom = 1.0f;  // 320 pixels a unit
    auto model = makeModel(renderer(), {vertex(0, -1, 0, 1, 2, 3)});
    model->markerPoint = {0.25f, -0.5f, 0.25f, 1};
    models.push_back(std::move(model));
    // The longest green row and column near a point: the two arms in the screen plane.
    const auto arms = [](const Image& image, unsigned x, unsigned y) {
        int row = 0, column = 0;
        for (unsigned d = 0; d < 5; ++d) {
            row = std::max(row, image.count(0, 255, 0, x - 20, y - 2 + d, x + 20, y - 1 + d));
            column = std::max(column, image.count(0, 255, 0, x - 2 + d, y - 20, x - 1 + d, y + 20));
        }
        return std::make_pair(row, column);
    };
    Image image = draw("marker");
    // Arms along x (vertical on screen) and z (horizontal), 32 pixels each.
    const unsigned cx = 320 + 80, cy = 479 - (240 + 80);
    auto [row, column] = arms(image, cx, cy);
    EXPECT_NEAR(row, 32, 1);
    EXPECT_NEAR(column, 32, 1);

    // Doubling the model scale moves the marker but keeps its size.
    float* a = models[0]->affineMatrix;
    a[0] = a[5] = a[10] = 2.0f;
    image = draw("marker-scaled");
    const unsigned sx = 320 + 160, sy = 479 - (240 + 160);
    std::tie(row, column) = arms(image, sx, sy);
    EXPECT_NEAR(row, 32, 1);
    EXPECT_NEAR(column, 32, 1);
    EXPECT_EQ(image.count(0, 255, 0, cx - 20, cy - 20, cx + 20, cy + 20), 0);

    // A transform that collapses the model leaves nothing to size the cross by.
    a[0] = a[1] = a[2] = 0.0f;
    draw("marker-degenerate");
}

TEST_F(ModelLists, ListLifecycle) {
    // The lists' own life: points drawn from them, not splatted from the model's arrays,
    // which a model without data has none of.
    renderer().splatPoints = false;
    models.push_back(makeModel(renderer(), {atPixel(50, 50, 5, 6, 7)}));
    velModel& m = *models[0];
    ASSERT_NE(m.displayList, nullptr);
    const unsigned name = m.displayList->name;
    EXPECT_EQ(m.displayList->flags & 1u, 1u);

    // Without data the earlier list stays and keeps its name.
    m.flags &= ~static_cast<uint32_t>(Loaded);
    m.vertices[0].r = 99;
    renderer().modelChanged(&m);
    EXPECT_EQ(m.displayList->name, name);
    EXPECT_TRUE(draw("lifecycle-kept").is(50, 479 - 50, 5, 6, 7));

    // Recompiled into the same name.
    m.flags |= Loaded;
    renderer().modelChanged(&m);
    EXPECT_EQ(m.displayList->name, name);
    EXPECT_TRUE(draw("lifecycle-recompiled").is(50, 479 - 50, 99, 6, 7));

    renderer().releaseModel(&m);
    EXPECT_EQ(m.displayList, nullptr);
    EXPECT_FALSE(glIsList(name));
    EXPECT_TRUE(draw("lifecycle-released").black(50, 479 - 50));
    renderer().releaseModel(&m);  // twice is harmless

    // A model that never loaded gets a handle with nothing compiled.
    auto empty = std::make_unique<velModel>(&renderer());
    renderer().modelChanged(empty.get());
    ASSERT_NE(empty->displayList, nullptr);
    EXPECT_EQ(empty->displayList->flags & 1u, 0u);
    models.push_back(std::move(empty));
    draw("lifecycle-empty");
}

TEST_F(ModelLists, ChangesBeforeInitialisationAreCompiledAtTheFirstFrame) {
    // A second renderer sharing the test context, told of a model before its initGL.
    velRenderer_AncientGL late;
    late.resize(640, 480);
    late.viewMode = ViewPlan;
    late.views[ViewPlan].zoom = kPixelZoom;
    std::vector<std::unique_ptr<velModel>> own;
    own.push_back(makeModel(late, {atPixel(70, 70, 9, 8, 7)}));
    EXPECT_EQ(own[0]->displayList, nullptr);
    ASSERT_TRUE(late.initGL());
    late.drawFrame(own);
    EXPECT_TRUE(rendertest::captureAndRead(late, "late-init").is(70, 479 - 70, 9, 8, 7));
    own.clear();
}

}  // namespace
