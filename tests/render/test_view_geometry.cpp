// The camera geometry, scale bar and decimation choices, checked without drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/DecimationRandom.h"
#include "render/ViewMath.h"

namespace {

// Checks camera transforms, view volumes, scale bar length, follow-light placement and decimation
// filtering as plain maths from ViewMath and DecimationRandom, with no drawing. expectMaps runs
// one point through transformPoint and compares each coordinate within 1e-4. The view-kind
// integers passed to viewMatrix follow the in-test comments: 0 plan, 1 profile, 2 xsect, 3
// perspective.
constexpr float kDeg = 3.1415927f / 180.0f;

void expectMaps(const Mat4& m, float x, float y, float z, float ex, float ey, float ez) {
    const float in[3] = {x, y, z};
    float out[3];
    transformPoint(m, in, out);
    EXPECT_NEAR(out[0], ex, 1e-4f);
    EXPECT_NEAR(out[1], ey, 1e-4f);
    EXPECT_NEAR(out[2], ez, 1e-4f);
}

TEST(ViewMatrix, LookDirectionBecomesEyeMinusZInEveryPerspectivePose) {
    for (float yawDeg : {0.0f, 37.0f, 90.0f, 200.0f, 359.0f}) {
        for (float pitchDeg : {-80.0f, -10.0f, 0.0f, 45.0f, 89.0f}) {
            const SceneCamera c{3.0f, -2.0f, 7.0f, yawDeg * kDeg, pitchDeg * kDeg};
            const Mat4 m = viewMatrix(3, c);
            // The look direction is built from yaw and pitch. At yaw 0 and pitch 0 it is (1, 0,
            // 0), so one unit ahead of the camera must land on eye-space (0, 0, -1).
            const float d[3] = {std::cos(c.yaw) * std::cos(c.pitch), std::sin(c.pitch),
                                std::sin(c.yaw) * std::cos(c.pitch)};
            SCOPED_TRACE(::testing::Message() << "yaw " << yawDeg << " pitch " << pitchDeg);
            expectMaps(m, c.x, c.y, c.z, 0, 0, 0);
            expectMaps(m, c.x + d[0], c.y + d[1], c.z + d[2], 0, 0, -1);
        }
    }
}

TEST(ViewMatrix, AxesOfEachViewAtYawZero) {
    const SceneCamera c{0, 0, 0, 0, 0.7f};
    // plan: +x up, +z right, looking down -y
    expectMaps(viewMatrix(0, c), 1, 0, 0, 0, 1, 0);
    expectMaps(viewMatrix(0, c), 0, 0, 1, 1, 0, 0);
    expectMaps(viewMatrix(0, c), 0, -1, 0, 0, 0, -1);
    // profile: seen from the camera's right, +x runs to the right, +y up
    expectMaps(viewMatrix(1, c), 1, 0, 0, 1, 0, 0);
    expectMaps(viewMatrix(1, c), 0, 1, 0, 0, 1, 0);
    // xsect ignores the pitch: level along +x, +z to the right
    expectMaps(viewMatrix(2, c), 1, 0, 0, 0, 0, -1);
    expectMaps(viewMatrix(2, c), 0, 0, 1, 1, 0, 0);
}

TEST(ViewVolume, PerspectiveAndOrthographicExtents) {
    // The expected perspective extents are halfHeight = 0.1 * tan(fov / 2) and halfWidth =
    // halfHeight / aspect. For 60 degrees that is 0.1 * tan 30 ≈ 0.0577.
    const VolumeExtents p = caverVolume(60.0f, 0.75f);
    EXPECT_TRUE(p.perspective);
    EXPECT_NEAR(p.halfHeight, 0.1f * std::tan(30.0f * kDeg), 1e-6f);
    EXPECT_NEAR(p.halfWidth, p.halfHeight / 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(p.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(p.farPlane, 10000.0f);
    // The orthographic case traces as halfHeight 10 * 0.75 = 7.5, with near and far at 5 - 3 = 2
    // and 5 + 3 = 8.
    const VolumeExtents o = orthoVolume(10.0f, 3.0f, 5.0f, 0.75f);
    EXPECT_FALSE(o.perspective);
    EXPECT_FLOAT_EQ(o.halfWidth, 10.0f);
    EXPECT_FLOAT_EQ(o.halfHeight, 7.5f);
    EXPECT_FLOAT_EQ(o.nearPlane, 2.0f);
    EXPECT_FLOAT_EQ(o.farPlane, 8.0f);
}

TEST(ScaleBar, ShowsAPowerOfTenOfWorldUnits) {
    const float inf = std::numeric_limits<float>::infinity();
    // A negative zoom is expected to give the same length as its magnitude. Zero, infinity and NaN
    // are expected to give 0, and 1e30 must still finish.
    const struct {
        float zoom, length;
    } cases[] = {
        {3.0f, 1.0f / 3.0f},  {0.5f, 0.2f},   {100.0f, 0.1f},
        {1.0f, 1.0f},         {20.0f, 0.05f}, {0.02f, 0.5f},
        {-3.0f, 1.0f / 3.0f}, {1e30f, 0.1f},  // tiny: many steps up, still ends
        {0.0f, 0.0f},         {inf, 0.0f},    {std::nanf(""), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_NEAR(scaleBarLength(c.zoom), c.length, 1e-5f);
    }
}

TEST(FollowLight, SitsBesideTheCameraAtYawMinusNinetyAndRaised) {
    const SceneCamera c{1, 2, 3, 0, 0};
    float p[3];
    // With raise 0.5 and offset 2 at yaw 0, the expected point is y 2 + 0.5 and z 3 - 2, so x
    // stays at the camera's.
    followLightPosition(c, 0.5f, 2.0f, p);
    EXPECT_NEAR(p[0], 1.0f, 1e-5f);
    EXPECT_NEAR(p[1], 2.5f, 1e-5f);
    EXPECT_NEAR(p[2], 1.0f, 1e-5f);
}

TEST(Decimation, SameSeedSameSequenceAndFullRange) {
    DecimationRandom a(7), b(7), other(8);
    int lowest = 1 << 20, highest = -1;
    bool differs = false;
    for (int i = 0; i < 200000; ++i) {
        const int v = a.next();
        ASSERT_EQ(v, b.next());
        // Seeds 7 and 8 need differ only once in 200000 draws, but seed 7 must match itself on
        // every draw.
        differs = differs || v != other.next();
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, DecimationRandom::kMax);
}

TEST(Decimation, EachLevelHalvesWhatIsKept) {
    constexpr int kElements = 1 << 20;
    for (uint32_t rate = 0; rate <= 16; ++rate) {
        DecimationFilter filter(rate, 0);
        int kept = 0;
        for (int i = 0; i < kElements; ++i) kept += filter.keep() ? 1 : 0;
        // For rates 2 to 16 the kept fraction is (2^(16 - rate) + 1) / 32768. Rate 2 gives 16385 /
        // 32768, just over a half, and rate 16 gives 2 / 32768. Rates 0 and 1 keep everything
        // exactly.
        const double expected =
            rate <= 1 ? kElements : kElements * ((1 << (16 - rate)) + 1.0) / 32768.0;
        SCOPED_TRACE(rate);
        if (rate <= 1) {
            EXPECT_EQ(kept, kElements);
        } else {
            // Binomial spread: well inside five standard deviations.
            EXPECT_NEAR(kept, expected, 5.0 * std::sqrt(expected) + 1.0);
        }
    }
}

TEST(Decimation, LevelsAboveTheTopBehaveAsTheTop) {
    // Rate 40 is expected to clamp to threshold 1. With the same seed 3 it must then make the same
    // keep choice as rate 16 on every draw.
    DecimationFilter top(16, 3), beyond(40, 3);
    EXPECT_EQ(beyond.threshold(), 1);
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(top.keep(), beyond.keep());
}

}  // namespace
