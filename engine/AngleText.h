#pragma once
// Radians to the degrees shown in messages and written to projects: the quotient is
// taken in single precision, the product in double, so texts match across front-ends.
inline double degrees(float radians) {
    return static_cast<double>(radians / 3.1415927f) * 180.0;
}
