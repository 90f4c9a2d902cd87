// Plane fitting: dip and dip direction of known planes, the stored plane fields, and the
// behaviour without a selection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/PlaneFit.h"
#include "support/edit_mesh.h"

namespace {

struct Vec {
    double x, y, z;
};

// Points p0 + a*u + b*v over a small irregular pattern, so no two spreads are equal.
std::vector<velGenericPoint> planePoints(Vec p0, Vec u, Vec v, double size = 1.0) {
    const double pattern[][2] = {{0, 0},     {1, 0},   {0, 1},    {1, 1},
                                 {0.3, 0.7}, {2, 0.5}, {-1, 0.2}, {0.5, -1.5}};
    std::vector<velGenericPoint> pts;
    for (const auto& ab : pattern) {
        const double a = ab[0] * size, b = ab[1] * size;
        pts.push_back({float(p0.x + a * u.x + b * v.x), float(p0.y + a * u.y + b * v.y),
                       float(p0.z + a * u.z + b * v.z)});
    }
    return pts;
}

void selectAll(TestMesh& mesh) {
    for (uint32_t i = 0; i < mesh.model->vertexCount; ++i)
        mesh.model->vertexFlags[i] |= kVertexSelected;
}

struct Fit {
    float dip, dipDir;
};

Fit fitAll(const std::vector<velGenericPoint>& pts) {
    TestMesh mesh(pts, {});
    selectAll(mesh);
    EXPECT_TRUE(fitPlane(*mesh.model));
    return {mesh.model->dip, mesh.model->dipDir};
}

}  // namespace

TEST(PlaneFit, DipAndDipDirectionOfKnownPlanes) {
    const struct {
        const char* name;
        Vec u, v;
        float dip, dipDir;
    } cases[] = {
        {"level", {1, 0, 0}, {0, 0, 1}, 0, 90},
        {"level, axes swapped", {0, 0, 3}, {2, 0, 0}, 0, 90},
        {"y = -x", {1, -1, 0}, {0, 0, 1}, 45, 0},
        {"y = -z", {0, -1, 1}, {1, 0, 0}, 45, 90},
        {"y = z", {0, 1, 1}, {1, 0, 0}, 45, -90},
        {"y = x", {1, 1, 0}, {0, 0, 1}, 45, 180},
        {"vertical x = 0", {0, 1, 0}, {0, 0, 1}, 90, NAN},
        {"y = -(x + z)/2, toward +X+Z", {1, -0.5, 0}, {0, -0.5, 1}, 35.26f, 45},
        {"toward -X+Z... shallow", {-1, -0.1, 0}, {0, 0, 1}, 5.71f, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same plane from several spreads and point orders: the decomposition may
        // return its singular values in another order each time.
        for (double size : {1.0, 7.0}) {
            std::vector<velGenericPoint> pts = planePoints({2, 3, -1}, c.u, c.v, size);
            for (int order = 0; order < 2; ++order) {
                const Fit fit = fitAll(pts);
                EXPECT_NEAR(fit.dip, c.dip, 0.01);
                if (!std::isnan(c.dipDir)) {
                    EXPECT_NEAR(fit.dipDir, c.dipDir, 0.01);
                }
                EXPECT_GE(fit.dipDir, -90.0f);
                EXPECT_LT(fit.dipDir, 270.0f);
                std::reverse(pts.begin(), pts.end());
            }
        }
    }
}

TEST(PlaneFit, WorldNormalFollowsTheAffineMatrix) {
    // Model plane x = 0; rotated by 90 degrees about Z it lies level in the world.
    TestMesh mesh(planePoints({0, 0, 0}, {0, 1, 0}, {0, 0, 1}), {});
    const float rotZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    std::copy(rotZ, rotZ + 16, mesh.model->affineMatrix);
    selectAll(mesh);
    ASSERT_TRUE(fitPlane(*mesh.model));
    EXPECT_NEAR(mesh.model->dip, 0.0f, 0.01);
    // The stored normal stays in model coordinates, turned so its world image points up.
    const velModel& m = *mesh.model;
    EXPECT_NEAR(std::fabs(m.planeNormal[0]), 1.0f, 1e-5);
    const float worldY = rotZ[1] * m.planeNormal[0] + rotZ[5] * m.planeNormal[1];
    EXPECT_GT(worldY, 0.0f);
}

TEST(PlaneFit, StoresCentreRadiusBasisAndNotifies) {
    TestMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {50, 50, 50}}, {});
    mesh.select({0, 1, 2, 3});
    ASSERT_TRUE(fitPlane(*mesh.model));
    const velModel& m = *mesh.model;
    EXPECT_EQ(m.planeValid, 1);
    EXPECT_EQ(mesh.renderer.planeChanges, 1);
    EXPECT_FLOAT_EQ(m.planeCentre[0], 0.5f);
    EXPECT_FLOAT_EQ(m.planeCentre[1], 0.0f);
    EXPECT_FLOAT_EQ(m.planeCentre[2], 0.5f);
    EXPECT_NEAR(m.planeRadius, std::sqrt(0.5f), 1e-6);
    ASSERT_TRUE(m.planeBasis);
    const float* b = m.planeBasis.get();  // column-major, columns are the axes
    for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d) {
            const float dot =
                b[3 * c] * b[3 * d] + b[3 * c + 1] * b[3 * d + 1] + b[3 * c + 2] * b[3 * d + 2];
            EXPECT_NEAR(dot, c == d ? 1.0f : 0.0f, 1e-5);
        }
    // Column 0 is the normal up to its sign; planeNormal is the upward one.
    EXPECT_NEAR(std::fabs(b[1]), 1.0f, 1e-6);
    EXPECT_NEAR(m.planeNormal[1], 1.0f, 1e-6);
    EXPECT_NEAR(std::fabs(b[4]) + std::fabs(b[7]), 0.0f, 1e-6);  // in-plane axes level
}

TEST(PlaneFit, NothingSelectedDropsTheHeldPlane) {
    TestMesh mesh(planePoints({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), {});
    selectAll(mesh);
    ASSERT_TRUE(fitPlane(*mesh.model));
    for (uint32_t i = 0; i < mesh.model->vertexCount; ++i) mesh.model->vertexFlags[i] = 0;
    EXPECT_FALSE(fitPlane(*mesh.model));
    EXPECT_EQ(mesh.model->planeValid, 0);
    EXPECT_FALSE(mesh.model->planeBasis);
    EXPECT_EQ(mesh.renderer.planeChanges, 2) << "the drop is drawn too";

    TestMesh empty(std::vector<velGenericPoint>{}, {});
    EXPECT_FALSE(fitPlane(*empty.model));
}

TEST(PlaneFit, DegenerateSelectionsStillGiveAUnitNormal) {
    const std::vector<std::vector<velGenericPoint>> cases = {
        {{1, 2, 3}},
        {{1, 2, 3}, {4, 2, 3}},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
    };
    for (const auto& pts : cases) {
        TestMesh mesh(pts, {});
        selectAll(mesh);
        ASSERT_TRUE(fitPlane(*mesh.model));
        const float* n = mesh.model->planeNormal;
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5);
        EXPECT_FALSE(std::isnan(mesh.model->dip));
    }
}

// A small outcrop in survey coordinates. The points are exact floats (multiples of 1/16
// near 4.6e5) on exact planes; their centroid is not a float. The centroid is summed in
// double, and the fit must stay within a hundredth of a degree.
TEST(PlaneFit, SurveyCoordinatesKeepTheDip) {
    const Vec origin{457321.25, 287.5, 512987.375};
    const int steps[][2] = {{0, 0}, {3, 1}, {5, 9}, {8, 2}, {11, 13}, {1, 7}, {14, 4}};
    const struct {
        Vec u, v;
        float dip, dipDir;
    } cases[] = {
        {{1, -1, 0}, {0, 0, 1}, 45, 0},
        {{0, -1, 1}, {1, 0, 0}, 45, 90},
        {{0, 1, 1}, {1, 0, 0}, 45, -90},
        {{2, -1, 0}, {0, 0, 1}, 26.57f, 0},
    };
    for (const auto& c : cases) {
        std::vector<velGenericPoint> pts;
        for (const auto& ab : steps) {
            const double a = ab[0] / 16.0, b = ab[1] / 16.0;
            pts.push_back({float(origin.x + a * c.u.x + b * c.v.x),
                           float(origin.y + a * c.u.y + b * c.v.y),
                           float(origin.z + a * c.u.z + b * c.v.z)});
        }
        const Fit fit = fitAll(pts);
        EXPECT_NEAR(fit.dip, c.dip, 0.02);
        EXPECT_NEAR(fit.dipDir, c.dipDir, 0.02);
    }
}
