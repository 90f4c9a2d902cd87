// Uncoloured models drawn light grey and shaded, the light switch, and the coarse lists
// drawn while the view moves: real frames read back from PNG files.
#include "RenderTestSupport.h"

#include "render/AutoDetail.h"

using rendertest::Image;
using rendertest::makeModel;
using rendertest::RenderTest;
using rendertest::vertex;

namespace {

// A square wall across +x at distance d, turned by `slant` (its far edge pushed back).
std::unique_ptr<velModel> wall(velRenderer& r, float d, float slant, bool coloured) {
    auto m =
        makeModel(r,
                  {vertex(d, -1, -1, 30, 90, 200), vertex(d, 1, -1, 30, 90, 200),
                   vertex(d + slant, 1, 1, 30, 90, 200), vertex(d + slant, -1, 1, 30, 90, 200)},
                  {{0, 1, 2}, {0, 2, 3}});
    if (!coloured) {
        m->flags &= ~static_cast<uint32_t>(HasColors);
        r.modelChanged(m.get());
    }
    return m;
}

const uint8_t* centre(const Image& image) { return image.at(320, 240); }

class Shading : public RenderTest {};

TEST_F(Shading, UncolouredMeshIsLightGreyLitUntilTheLightIsSwitchedOff) {
    models.push_back(wall(renderer(), 5.0f, 0.0f, false));
    const Image lit = draw("uncoloured-lit");
    const uint8_t* p = centre(lit);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_GT(p[0], 120);
    EXPECT_NE(p[0], 200);  // shaded, not the flat grey

    renderer().lightOff();
    EXPECT_TRUE(draw("uncoloured-light-off").is(320, 240, 200, 200, 200));
}

TEST_F(Shading, SlantedWallIsDarkerThanOneFacingTheLamp) {
    models.push_back(wall(renderer(), 5.0f, 0.0f, false));
    const int facing = centre(draw("facing"))[0];
    models.clear();
    models.push_back(wall(renderer(), 5.0f, 3.0f, false));
    const int slanted = centre(draw("slanted"))[0];
    EXPECT_LT(slanted + 20, facing);
}

TEST_F(Shading, ColouredModelsAreLitOnlyWhenTheLightIsEnabled) {
    models.push_back(wall(renderer(), 5.0f, 0.0f, true));
    EXPECT_TRUE(draw("coloured").is(320, 240, 30, 90, 200));
    renderer().lightOn();
    EXPECT_FALSE(draw("coloured-lit").is(320, 240, 30, 90, 200));
    EXPECT_GT(centre(draw("coloured-lit"))[2], 0);
}

TEST_F(Shading, PointsWithoutNormalsAreFlatGrey) {
    auto m = makeModel(renderer(), {vertex(5, 0, 0, 0, 0, 0)});
    m->flags &= ~static_cast<uint32_t>(HasColors);
    renderer().modelChanged(m.get());
    models.push_back(std::move(m));
    EXPECT_EQ(draw("grey-point").count(200, 200, 200), 1);
}

// A grid of one-pixel points filling part of the plan view.
std::unique_ptr<velModel> grid(velRenderer& r, unsigned columns, unsigned rows) {
    std::vector<VertexRecord> points;
    for (unsigned row = 0; row < rows; ++row)
        for (unsigned c = 0; c < columns; ++c)
            points.push_back(vertex(static_cast<float>(row) - 100.0f + 0.5f, -1.0f,
                                    static_cast<float>(c) - 300.0f + 0.5f, 10, 200, 90));
    return makeModel(r, points);
}

class MovingDetail : public RenderTest {};

TEST_F(MovingDetail, CoarseListWhileMovingLeavesTheModelsOwnLevelAlone) {
    renderer().viewMode = ViewPlan;
    renderer().views[ViewPlan].zoom = 320.0f;
    models.push_back(grid(renderer(), 600, 200));
    velModel& m = *models[0];
    const int full = draw("full").count(10, 200, 90);
    EXPECT_GT(full, 119000);  // a few points share a pixel

    // Prepared at rest, the coarse list costs the first moving frame nothing.
    renderer().prepareCoarseLists(models, 4);
    renderer().autoRate = 4;  // an eighth of the points
    const int coarse = draw("coarse").count(10, 200, 90);
    EXPECT_EQ(renderer().listsCompiledInFrame, 0u);
    EXPECT_NEAR(coarse, full / 8, full / 80);
    EXPECT_EQ(m.decimationRate, 0u);

    // A selection made while moving shows in the coarse frames and in the full one after.
    m.vertexFlags[0] |= kVertexSelected;
    for (uint32_t i = 0; i < m.vertexCount; ++i) m.vertexFlags[i] |= kVertexSelected;
    renderer().selectionChanged(&m);
    EXPECT_EQ(draw("coarse-selected").count(255, 255, 0), coarse);
    renderer().autoRate = 0;
    EXPECT_EQ(draw("full-selected").count(255, 255, 0), full);

    // A model decimated by the user more than the automatic level keeps its own level.
    m.decimationRate = 6;
    renderer().modelChanged(&m);
    const int own = draw("own").count(255, 255, 0);
    renderer().autoRate = 4;
    EXPECT_EQ(draw("own-moving").count(255, 255, 0), own);
}

TEST(AutoDetailChoice, LevelKeepsTheLearntFrameCostWithinBudget) {
    AutoDetail d;
    d.frameDrawn(1e6, 400.0);  // 0.4 us an element, as first guessed
    d.frameDrawn(1e6, 400.0);
    EXPECT_EQ(d.levelFor(2e5), 0u);                        // 80 ms fits
    EXPECT_EQ(d.levelFor(1e6), 3u);                        // a quarter: 100 ms
    EXPECT_EQ(d.levelFor(1e7), 7u);                        // 1/64: 63 ms
    EXPECT_EQ(d.levelFor(1e12), 16u);                      // never past the coarsest level
    for (int i = 0; i < 20; ++i) d.frameDrawn(1e6, 90.0);  // a faster machine
    EXPECT_EQ(d.levelFor(1e6), 0u);
    d.frameDrawn(100, 50.0);  // a frame of fixed costs teaches nothing
    EXPECT_EQ(d.levelFor(1e6), 0u);
    d.enabled = false;
    EXPECT_EQ(d.levelFor(1e12), 0u);
}

TEST(AutoDetailChoice, MovingUntilStillForTheSettlingTime) {
    AutoDetail d;
    EXPECT_FALSE(d.moving(0));
    d.moved(1000);
    EXPECT_TRUE(d.moving(1000 + AutoDetail::kSettleMs - 1));
    EXPECT_FALSE(d.moving(1000 + AutoDetail::kSettleMs));
    // A release ends the movement sooner, and never brings a settled one back.
    d.moved(2000);
    d.released(2010);
    EXPECT_TRUE(d.moving(2010 + AutoDetail::kReleaseSettleMs - 1));
    EXPECT_FALSE(d.moving(2010 + AutoDetail::kReleaseSettleMs));
    d.released(5000);
    EXPECT_FALSE(d.moving(5000));
    // A slow frame restarts the settling time from its end: the full one without a
    // release, the short one after it; new movement forgets the release.
    d.moved(6000);
    d.frameShown(6150);
    EXPECT_TRUE(d.moving(6150 + AutoDetail::kSettleMs - 1));
    d.released(6200);
    d.frameShown(6300);
    EXPECT_TRUE(d.moving(6300 + AutoDetail::kReleaseSettleMs - 1));
    EXPECT_FALSE(d.moving(6300 + AutoDetail::kReleaseSettleMs));
    d.moved(7000);
    d.frameShown(7100);
    EXPECT_TRUE(d.moving(7100 + AutoDetail::kSettleMs - 1));
    d.enabled = false;
    EXPECT_FALSE(d.moving(1000));
}

}  // namespace
