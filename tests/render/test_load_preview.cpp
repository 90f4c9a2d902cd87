// The picture while a model loads and the lists of large models: the records filled so
// far are drawn thinned to a budget, and nothing beyond them; a preview frame compiles
// nothing; a large model's list is compiled in parts that draw what one list would, and
// its parts go with it; the pacing leaves the load most of the time.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "render/GlHeaders.h"
#include "render/LoadPreview.h"

namespace {

using rendertest::Image;
using rendertest::makeModel;
using rendertest::RenderTest;
using rendertest::vertex;

TEST(LoadPreviewPacing, FirstPictureAtOnceThenAQuarterOfTheTimeAtMost) {
    LoadPreviewPacing pacing;
    EXPECT_TRUE(pacing.due(0.0));
    pacing.drawn(1000.0, 10.0);  // quick pictures: the least gap
    EXPECT_FALSE(pacing.due(1000.0 + LoadPreviewPacing::kMinGapMs - 1));
    EXPECT_TRUE(pacing.due(1000.0 + LoadPreviewPacing::kMinGapMs));
    pacing.drawn(2000.0, 400.0);  // a slow picture waits three times as long
    EXPECT_FALSE(pacing.due(3199.0));
    EXPECT_TRUE(pacing.due(3200.0));
    pacing.reset();
    EXPECT_TRUE(pacing.due(0.0));
}

TEST(LoadPreviewStride, KeepsTheRecordsWithinTheBudget) {
    struct Case {
        uint64_t count;
        double budget;
        uint32_t stride;
    };
    for (const Case& c : {Case{1000, 2000, 1}, Case{1000, 1000, 1}, Case{1001, 1000, 2},
                          Case{10000000, 250000, 40}, Case{5, 0, 1}, Case{5, -1, 1}}) {
        const uint32_t stride = previewStride(c.count, c.budget);
        EXPECT_EQ(stride, c.stride) << c.count << " in " << c.budget;
        if (c.budget >= 1) {
            EXPECT_LE(static_cast<double>((c.count + stride - 1) / stride), c.budget);
        }
    }
}

// A row of points along the caver view's width: the first half red, the second green.
std::vector<VertexRecord> row(uint32_t n) {
    std::vector<VertexRecord> points;
    for (uint32_t i = 0; i < n; ++i) {
        const float z = static_cast<float>(i) / static_cast<float>(n) * 4.0f - 2.0f;
        const bool first = i < n / 2;
        points.push_back(vertex(5.0f, 0.0f, z, first ? 255 : 0, first ? 0 : 255, 0));
    }
    return points;
}

class LoadPreview : public RenderTest {
protected:
    Image preview(const LoadPreviewRecords& records, const std::string& name) {
        renderer().drawLoadPreview(models, records);
        return rendertest::captureAndRead(renderer(), name);
    }
};

// Drawn by the GL from a sample, or splatted straight from the model's arrays.
TEST_F(LoadPreview, OnlyTheFilledRecordsAreDrawnThinnedByTheStride) {
    // Sparse enough that every point has a pixel of its own.
    auto loading = makeModel(renderer(), row(200));
    for (bool splat : {false, true}) {
        SCOPED_TRACE(splat ? "splatted" : "drawn");
        renderer().splatPoints = splat;
        const Image half = preview({loading.get(), 0, 100, 1}, "half");
        EXPECT_GT(half.count(255, 0, 0), 50);
        EXPECT_EQ(half.count(0, 255, 0), 0);
        const Image all = preview({loading.get(), 0, 200, 1}, "all");
        const Image thinned = preview({loading.get(), 0, 200, 4}, "thinned");
        EXPECT_GT(all.count(0, 255, 0), 50);
        EXPECT_LT(thinned.countNonBlack(), all.countNonBlack() / 2);
        EXPECT_GT(thinned.countNonBlack(), all.countNonBlack() / 8);
        const Image tail = preview({loading.get(), 100, 100, 1}, "tail");
        EXPECT_EQ(tail.count(255, 0, 0), 0);
        EXPECT_GT(tail.count(0, 255, 0), 50);
        // A count beyond the model's arrays draws nothing rather than read past them.
        EXPECT_EQ(preview({loading.get(), 100, 101, 1}, "beyond").countNonBlack(), 0);
    }
}

TEST_F(LoadPreview, APreviewFrameCompilesNothing) {
    models.push_back(makeModel(renderer(), row(100)));
    renderer().drawFrame(models);
    // A change leaves the list to be compiled at the next frame of its own.
    models[0]->vertices[0].r = 1;
    renderer().modelChanged(models[0].get());
    auto loading = makeModel(renderer(), row(100));
    renderer().drawLoadPreview(models, {loading.get(), 0, 100, 1});
    EXPECT_EQ(renderer().listsCompiledInFrame, 0u);
    renderer().drawFrame(models);
    EXPECT_EQ(renderer().listsCompiledInFrame, 1u);
}

TEST_F(LoadPreview, ALargeModelsListInPartsDrawsWhatTheRecordsDraw) {
    // The lists' own parts: points drawn from them, not splatted from the model's arrays.
    renderer().splatPoints = false;
    // More points than one part holds, every one of them in view.
    constexpr uint32_t kPoints = 600000;
    std::vector<VertexRecord> points;
    for (uint32_t i = 0; i < kPoints; ++i) {
        const float y = static_cast<float>(i % 600) / 200.0f - 1.5f;
        const float z = static_cast<float>(i / 600) / 250.0f - 2.0f;
        points.push_back(vertex(5.0f, y, z, static_cast<uint8_t>(i), 128, 40));
    }
    models.push_back(makeModel(renderer(), points));
    const DisplayListHandle& handle = *models[0]->displayList;
    ASSERT_GE(handle.parts, 2u);
    const Image listed = draw("listed");
    auto copy = makeModel(renderer(), points);
    std::vector<std::unique_ptr<velModel>> none;
    renderer().drawLoadPreview(none, {copy.get(), 0, kPoints, 1});
    const Image previewed = rendertest::captureAndRead(renderer(), "previewed");
    ASSERT_EQ(listed.rgba.size(), previewed.rgba.size());
    EXPECT_GT(listed.countNonBlack(), 50000);
    EXPECT_TRUE(listed.rgba == previewed.rgba);

    // The parts go with the list.
    const unsigned firstPart = handle.firstPart;
    EXPECT_EQ(glIsList(firstPart), GL_TRUE);
    models.clear();
    EXPECT_EQ(glIsList(firstPart), GL_FALSE);
}

}  // namespace
