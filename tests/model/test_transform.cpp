// Transforms of a model about the scene camera, translation, explicit rows and the
// composition order (a new transform acts after the current one).
#include <gtest/gtest.h>

#include <array>

#include "model/Transform.h"
#include "support/edit_mesh.h"

namespace {

using P3 = std::array<float, 3>;

// Applies a column-major 4x4 matrix, with element (row r, column c) at m[4 * c + r] and the
// translation in m[12] to m[14].
P3 toWorld(const float* m, P3 p) {
    P3 out;
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    return out;
}

void expectNear(P3 got, P3 want) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-5) << "component " << k;
}

// Only the renderer's x, y and z are set, giving the camera position that the transforms pivot on.
struct Camera : NullRenderer {
    Camera(float cx, float cy, float cz) { x = cx, y = cy, z = cz; }
};

}  // namespace

// Each case is traced by offset from the camera: for yaw 90 about x 5, the point 6 is 1 along x,
// which turns to 1 along z, giving (5, 0, 1).
TEST(Transform, RotationsAboutTheCameraTurnClockwiseSeenFromTheAxisEnd) {
    const struct {
        const char* name;
        RotationAxis axis;
        float degrees;
        P3 camera, point, expected;
    } cases[] = {
        {"yaw 90", RotationAxis::Yaw, 90, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {"pitch 90", RotationAxis::Pitch, 90, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"roll 90", RotationAxis::Roll, 90, {0, 0, 0}, {1, 0, 0}, {0, -1, 0}},
        {"yaw -90", RotationAxis::Yaw, -90, {0, 0, 0}, {1, 0, 0}, {0, 0, -1}},
        {"yaw 90 about a camera at x 5", RotationAxis::Yaw, 90, {5, 0, 0}, {6, 0, 0}, {5, 0, 1}},
        {"camera point stays", RotationAxis::Pitch, 37, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"roll 180 about a camera", RotationAxis::Roll, 180, {1, 1, 0}, {2, 1, 7}, {0, 1, 7}},
        {"full turn", RotationAxis::Yaw, 360, {3, 0, 3}, {4, 5, 6}, {4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMesh mesh({{0, 0, 0}});
        Camera cam(c.camera[0], c.camera[1], c.camera[2]);
        rotateAboutCamera(*mesh.model, cam, c.degrees, c.axis);
        expectNear(toWorld(mesh.model->affineMatrix, c.point), c.expected);
        // The bottom row must stay 0 0 0 1, so m[3] stays 0 and m[15] stays 1.
        EXPECT_EQ(mesh.model->affineMatrix[15], 1.0f);
        EXPECT_EQ(mesh.model->affineMatrix[3], 0.0f);
    }
}

TEST(Transform, ScaleAboutCameraIgnoresFactorsAtOrBelowZero) {
    const struct {
        float factor;
        P3 expected;
    } cases[] = {{2, {3, 1, 1}}, {0.5f, {1.5f, 1, 1}}, {-2, {2, 1, 1}}, {0, {2, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        TestMesh mesh({{0, 0, 0}});
        Camera cam(1, 1, 1);
        scaleAboutCamera(*mesh.model, cam, c.factor);
        expectNear(toWorld(mesh.model->affineMatrix, {2, 1, 1}), c.expected);
    }
}

TEST(Transform, NewTransformsActAfterTheCurrentOne) {
    TestMesh mesh({{0, 0, 0}});
    velModel& m = *mesh.model;
    translateModel(m, 1, 0, 0);
    translateModel(m, 1, 0, 0);
    expectNear(toWorld(m.affineMatrix, {0, 0, 0}), {2, 0, 0});
    // Turning about the origin afterwards carries the translation with it.
    Camera origin(0, 0, 0);
    rotateAboutCamera(m, origin, 90, RotationAxis::Yaw);
    expectNear(toWorld(m.affineMatrix, {0, 0, 0}), {0, 0, 2});
    // Traced for (1, 0, 0): the translation gives (3, 0, 0), the yaw gives (0, 0, 3), and scale 3
    // gives (0, 0, 9).
    scaleAboutCamera(m, origin, 3);
    expectNear(toWorld(m.affineMatrix, {1, 0, 0}), {0, 0, 9});
    // After a rotation and a uniform scale of 3, matrixScale still reports 3.
    EXPECT_NEAR(matrixScale(m.affineMatrix), 3.0f, 1e-6);
}

TEST(Transform, ExplicitRowsReplaceTheWholeMatrix) {
    TestMesh mesh({{0, 0, 0}});
    velModel& m = *mesh.model;
    translateModel(m, 7, 8, 9);
    // The rows are a row-major 3x4 matrix; setAffineRows stores them column-major, so the 5 that
    // ends the first row lands at m[12].
    const float rows[12] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0};
    setAffineRows(m, rows);
    expectNear(toWorld(m.affineMatrix, {1, 2, 3}), {6, 2, 3});
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.affineMatrix[i], expected[i]) << i;

    // Aggregate initialisation zeroes the other eleven entries, so rows two and three become zero,
    // while the bottom row stays 0 0 0 1.
    const float partial[12] = {1, 0, 0, 5};
    setAffineRows(m, partial);
    const float firstRowOnly[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.affineMatrix[i], firstRowOnly[i]) << i;
}
