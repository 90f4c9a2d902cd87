#pragma once
#include "model/Geometry.h"

// Radians to the degrees shown in messages and written to projects: the quotient is
// taken in single precision, the product in double, so texts match across front-ends.
inline double degrees(float radians) { return static_cast<double>(radians / kPi) * 180.0; }
