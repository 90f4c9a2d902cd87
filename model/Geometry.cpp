/*
 * Implements the shared matrix helpers on 16 column-major floats; the Mat4 forms copy into or out
 * of a Mat4's m and call the array forms, so both behave alike. Products and inverses accumulate
 * in double and round to float once when stored.
 */
#include "model/Geometry.h"

#include <cmath>
#include <utility>

void identityMatrix4(float out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void multiplyMatrix4(const float a[16], const float b[16], float out[16]) {
    // The product is summed into a separate buffer and copied out last, which is what lets out be
    // the same array as a or b.
    double product[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            // Element (r, c) is row r of a, read at 4k + r, dotted with column c of b, read at 4c
            // + k.
            for (int k = 0; k < 4; ++k) sum += double(a[4 * k + r]) * b[4 * c + k];
            product[4 * c + r] = sum;
        }
    for (int i = 0; i < 16; ++i) out[i] = float(product[i]);
}

bool invertMatrix4(const float m[16], float out[16]) {
    // Gauss-Jordan with partial pivoting on [m | I], in double; rows of a are matrix rows.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The matrix is transposed into row-major order so the row operations below index
            // a[row][column].
            a[r][c] = m[4 * c + r];
            a[r][4 + c] = (r == c) ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        const double p = a[pivot][col];
        // Written as !(|p| > 1e-30) so that a NaN pivot also fails. out is written only after all
        // four columns succeed, so a failure leaves it untouched.
        if (!(std::fabs(p) > 1e-30) || !std::isfinite(p)) return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        for (int c = 0; c < 8; ++c) a[col][c] /= p;
        // Clearing the pivot column in every other row, above and below, leaves the identity on
        // the left and the inverse on the right after the last column.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            if (f == 0.0) continue;
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * c + r] = static_cast<float>(a[r][4 + c]);
    return true;
}

void transformPoint(const float m[16], const float in[3], float out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r];
}

void transformPoint4(const float m[16], const float in[4], float out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

float matrixScale(const float m[16]) {
    return float(std::sqrt(double(m[0]) * m[0] + double(m[1]) * m[1] + double(m[2]) * m[2]));
}

Mat4 identityMatrix() {
    Mat4 r;
    identityMatrix4(r.m);
    return r;
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r;
    multiplyMatrix4(a.m, b.m, r.m);
    return r;
}

Mat4 fromArray(const float* values) {
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = values[i];
    return r;
}

Mat4 rotationX(float radians) {
    Mat4 r = identityMatrix();
    const float c = std::cos(radians), s = std::sin(radians);
    // Column 1 becomes (0, c, s) and column 2 becomes (0, -s, c), so y turns toward +z as the
    // angle grows.
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

Mat4 rotationY(float radians) {
    Mat4 r = identityMatrix();
    const float c = std::cos(radians), s = std::sin(radians);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

Mat4 translation(float tx, float ty, float tz) {
    Mat4 r = identityMatrix();
    // The translation sits in column 3, at indices 12 to 14, which transformPoint adds as the
    // point's implied w of 1.
    r.m[12] = tx;
    r.m[13] = ty;
    r.m[14] = tz;
    return r;
}

void transformPoint(const Mat4& a, const float in[3], float out[3]) {
    transformPoint(a.m, in, out);
}
