#pragma once
// The small geometry every subsystem shares: pi, and 4x4 matrices of 32-bit floats,
// column-major (element at row r, column c at index 4c + r), as the models' affineMatrix,
// the views' modelview and OpenGL keep them. A matrix is those 16 floats: stored in place
// as an array (a model's placement), or as a Mat4 where a value is handed around (the
// views' matrices); the Mat4 forms below do what the array forms do. Products, inverses
// and lengths are worked in double and rounded once; point transforms stay in single
// precision, term by term in the order written, so that texts printed from them match
// across front-ends.

// Single precision, as the camera angles and the messages use it.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = kPi / 2;
constexpr double kPiDouble = 3.14159265358979323846;

void identityMatrix4(float out[16]);
// out = a * b (b acts first). out may be a or b.
void multiplyMatrix4(const float a[16], const float b[16], float out[16]);
// False (out untouched) when m has no inverse.
bool invertMatrix4(const float m[16], float out[16]);
// The point (x, y, z, 1) through m; the fourth row is not used.
void transformPoint(const float m[16], const float in[3], float out[3]);
// The homogeneous point through m, all four rows.
void transformPoint4(const float m[16], const float in[4], float out[4]);
// Length of the first column (m0, m1, m2): the world length of a unit step along model x.
float matrixScale(const float m[16]);

// A matrix as a value.
struct Mat4 {
    float m[16];  // element (row r, column c) at 4c + r
};

Mat4 identityMatrix();
// a * b (b acts first).
Mat4 multiply(const Mat4& a, const Mat4& b);
Mat4 fromArray(const float* values);
Mat4 rotationX(float radians);
Mat4 rotationY(float radians);
Mat4 translation(float tx, float ty, float tz);
void transformPoint(const Mat4& a, const float in[3], float out[3]);
