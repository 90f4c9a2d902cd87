/*
 * Turns a quaternion into an NVM camera's rotation and derives the data that depends on it.
 * setCameraRotation writes the 3x3 rotation into a column-major 4x4 matrix with a homogeneous 1.
 * It inverts that matrix through invertByCofactors, which builds every cofactor from minor3, a 3x3
 * determinant of the matrix without one row and column. The camera's third rotation row becomes
 * its viewing direction. normaliseQuaternion is meant to run on the quaternion before
 * setCameraRotation.
 */
#include "nvm/CameraMatrices.h"

#include <cmath>
#include <cstring>

#include "nvm/NvmData.h"

namespace {

// Determinant of the 3x3 minor of m without row r and column c.
float minor3(const float m[16], int r, int c) {
    // rows and cols list the three indices kept once r and c are left out.
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != r) rows[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != c) cols[k++] = i;
    auto e = [&](int i, int j) { return at(m, rows[i], cols[j]); };
    // This expands the 3x3 minor along its first row.
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

}  // namespace

bool invertByCofactors(const float m[16], float out[16]) {
    float cofactor[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cofactor[4 * c + r] = ((r + c) % 2 ? -1.0f : 1.0f) * minor3(m, r, c);
    float det = 0;
    // The determinant is the expansion along row 0: m(0, c) times cofactor (0, c), which sits at
    // index 4c.
    for (int c = 0; c < 4; ++c) det += at(m, 0, c) * cofactor[4 * c];
    if (det == 0) return false;
    // The inverse is the transposed cofactor matrix over the determinant.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * c + r] = cofactor[4 * r + c] / det;
    return true;
}

bool normaliseQuaternion(float q[4]) {
    double squares = 0;
    for (int i = 0; i < 4; ++i) squares += double(q[i]) * double(q[i]);
    // Written as !(squares > 0), the test also rejects NaN.
    if (!(squares > 0) || !std::isfinite(squares)) return false;
    const double length = std::sqrt(squares);
    for (int i = 0; i < 4; ++i) q[i] = static_cast<float>(double(q[i]) / length);
    return true;
}

void setCameraRotation(NvmCamera& camera, float w, float x, float y, float z) {
    // This is the rotation matrix of a unit quaternion. For example, w = 1 and x = y = z = 0 give
    // the identity.
    const float rows[3][3] = {
        {1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w},
        {2 * x * y + 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w},
        {2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * x * x - 2 * y * y},
    };
    float* r = camera.rotation;
    std::memset(r, 0, sizeof camera.rotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[4 * j + i] = rows[i][j];
    // Without this 1 the determinant would be 0 and the inversion would fail.
    r[15] = 1;
    // A singular matrix has no inverse; keeping R leaves every later use defined.
    if (!invertByCofactors(r, camera.inverseRotation))
        std::memcpy(camera.inverseRotation, r, sizeof camera.rotation);
    // viewDir is the third row, the camera's z axis in world coordinates.
    for (int j = 0; j < 3; ++j) camera.viewDir[j] = rows[2][j];
}
