// Colour from several photographs: the exposure gains fitted to the samples of shared
// vertices (outliers, unlinked photographs, unusable samples), the blend weights and
// the blended colours, and the colour at a vertex's exact image position.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/velModel.h"
#include "nvm/ColourBlend.h"
#include "nvm/ExposureGains.h"

namespace {

ColourSample sample(uint32_t vertex, uint32_t photo, double grey) {
    const auto g = uint8_t(grey + 0.5);
    return {vertex, photo, 1.0f, {g, g, g}};
}

// Vertices of true grey 60 .. 200, each seen by the photographs pairs[v % pairs.size()]
// with the given exposures.
std::vector<ColourSample> shared(const std::vector<double>& exposure,
                                 const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                                 uint32_t vertices, uint32_t firstVertex = 0) {
    std::vector<ColourSample> out;
    for (uint32_t v = 0; v < vertices; ++v) {
        const double truth = 60 + (v * 37) % 140;
        const auto [a, b] = pairs[v % pairs.size()];
        out.push_back(sample(firstVertex + v, a, truth * exposure[a]));
        out.push_back(sample(firstVertex + v, b, truth * exposure[b]));
    }
    return out;
}

}  // namespace

TEST(ExposureGains, FitsTheExposuresWithTheirMeanAtOne) {
    const std::vector<double> exposure = {0.8, 1.0, 1.2};
    const auto samples = shared(exposure, {{0, 1}, {1, 2}, {0, 2}}, 600);
    const std::vector<float> gains = estimateGains(samples, {0, 1, 2}, 600);
    ASSERT_EQ(gains.size(), 3u);
    for (size_t p = 0; p < 3; ++p) EXPECT_NEAR(gains[p], exposure[p], 0.005) << p;
    EXPECT_NEAR((gains[0] + gains[1] + gains[2]) / 3, 1.0, 1e-5);
}

TEST(ExposureGains, SamplesOfOtherRockDoNotPullTheGains) {
    const std::vector<double> exposure = {0.8, 1.0, 1.2};
    auto samples = shared(exposure, {{0, 1}, {1, 2}, {0, 2}}, 600);
    // A tenth of photograph 2's samples show other, much brighter rock.
    for (ColourSample& s : samples)
        if (s.photo == 2 && s.vertex % 10 == 0) s.rgb[0] = s.rgb[1] = s.rgb[2] = 245;
    const std::vector<float> gains = estimateGains(samples, {0, 1, 2}, 600);
    for (size_t p = 0; p < 3; ++p) EXPECT_NEAR(gains[p], exposure[p], 0.01) << p;
}

TEST(ExposureGains, PhotographSharingNoRockTakesItsNeighboursExposure) {
    // Cameras 10 to 13; camera 11 (photograph 1) shares no vertex with any other.
    const std::vector<double> exposure = {0.8, 0.8, 0.8, 1.2};
    auto samples = shared(exposure, {{0, 2}, {2, 3}}, 400);
    for (uint32_t v = 0; v < 50; ++v) samples.push_back(sample(1000 + v, 1, 100));
    const std::vector<float> gains = estimateGains(samples, {10, 11, 12, 13}, 2000);
    EXPECT_NEAR(gains[1] / gains[0], 1.0, 0.01);
    EXPECT_NEAR(gains[3] / gains[0], 1.5, 0.01);
    // The order that counts is the cameras', not the run's.
    const std::vector<float> shuffled = estimateGains(samples, {12, 11, 10, 13}, 2000);
    EXPECT_NEAR(shuffled[1] / shuffled[0], 1.0, 0.01);
}

TEST(ExposureGains, UnusableSamplesAndLonePhotographsKeepGainOne) {
    std::vector<ColourSample> samples;
    for (uint32_t v = 0; v < 100; ++v) {
        samples.push_back(sample(v, 0, 100));
        samples.push_back(sample(v, 1, 250));  // clipped
        samples.push_back(sample(v, 2, 4));    // black
    }
    EXPECT_EQ(estimateGains(samples, {0, 1, 2}, 100), (std::vector<float>{1, 1, 1}));
    EXPECT_TRUE(estimateGains({}, {}, 0).empty());
}

TEST(ColourBlend, WeightsFavourCloseFrontalViewsAndFadeAtTheBorder) {
    const float middle = blendWeight(1, 100, 2, 50, 50, 100, 100);
    EXPECT_FLOAT_EQ(middle, 2500.0f);  // (100 / 2)^2
    EXPECT_FLOAT_EQ(blendWeight(0.5f, 100, 2, 50, 50, 100, 100), 1250.0f);
    EXPECT_FLOAT_EQ(blendWeight(1, 100, 4, 50, 50, 100, 100), 625.0f);
    // The outer tenth of the shorter side fades to nothing: pixel 0 is half a pixel in.
    EXPECT_FLOAT_EQ(blendWeight(1, 100, 2, 0, 50, 100, 100), middle * 0.05f);
    EXPECT_FLOAT_EQ(blendWeight(1, 100, 2, 99, 50, 100, 100), middle * 0.05f);
    EXPECT_FLOAT_EQ(blendWeight(1, 100, 2, 50, 4, 100, 100), middle * 0.45f);
    EXPECT_FLOAT_EQ(blendWeight(1, 100, 2, 50, 10, 100, 100), middle);
    EXPECT_EQ(blendWeight(1, 100, 0, 50, 50, 100, 100), 0.0f);  // no depth: no weight
}

TEST(ColourBlend, EachVertexTakesTheWeightedMeanOfItsEvenedOutSamples) {
    velModel model(nullptr);
    model.resizeBuffers(403, 0);
    for (uint32_t i = 0; i < 403; ++i) model.vertices[i].r = model.vertices[i].g = 7;
    ColourBlend blend;
    blend.begin(403);
    // Photograph 0 is exposed at half of photograph 1 on the 200 vertices they share.
    // Vertex 0 is seen by photograph 0 only, vertex 1 by photograph 1 only, vertex 2
    // by none.
    blend.nextPhoto(4);
    for (uint32_t v = 0; v < 400; ++v) {
        const uint8_t grey[3] = {50, 50, 50};
        blend.add(v % 2 ? v + 3 : 0, 1, grey);
    }
    blend.nextPhoto(5);
    for (uint32_t v = 0; v < 400; ++v) {
        const uint8_t grey[3] = {100, 100, 100};
        blend.add(v % 2 ? v + 3 : 1, v % 2 ? 1.0f : 3.0f, grey);
    }
    const uint8_t red[3] = {200, 0, 0};
    blend.add(1, 0, red);  // no weight: not a sample
    EXPECT_EQ(blend.finish(model), 202u);
    ASSERT_EQ(blend.gains().size(), 2u);
    EXPECT_NEAR(blend.gains()[0], 2.0 / 3, 0.01);
    EXPECT_NEAR(blend.gains()[1], 4.0 / 3, 0.01);
    EXPECT_EQ(blend.cameras(), (std::vector<unsigned>{4, 5}));
    EXPECT_EQ(model.vertices[0].r, 75);  // 50 / (2/3)
    EXPECT_EQ(model.vertices[1].r, 75);  // 100 / (4/3)
    EXPECT_EQ(model.vertices[2].r, 7);   // seen by none: left alone
}

TEST(ColourBlend, ColourAtAPositionBetweenPixelCentres) {
    // 2 x 2 RGBA: red channel 0, 100 / 200, 40.
    const uint8_t rgba[16] = {0, 1, 2, 255, 100, 1, 2, 255, 200, 1, 2, 255, 40, 1, 2, 255};
    uint8_t out[3];
    colourAt(rgba, 2, 2, 0, 0, out);
    EXPECT_EQ(out[0], 0);
    colourAt(rgba, 2, 2, 0.5f, 0, out);
    EXPECT_EQ(out[0], 50);
    colourAt(rgba, 2, 2, 0.5f, 0.5f, out);
    EXPECT_EQ(out[0], 85);  // (0 + 100 + 200 + 40) / 4
    EXPECT_EQ(out[1], 1);
    colourAt(rgba, 2, 2, 5, -3, out);  // outside: the nearest pixel
    EXPECT_EQ(out[0], 100);
}
