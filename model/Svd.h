#pragma once
// Singular value decomposition of an m x 3 matrix (Golub-Reinsch): A = U * diag(W) * V^T.
// A is overwritten by U; the columns of V are the right singular vectors. The singular
// values come back unsorted and may be in any order. Storage is single precision, the
// arithmetic double precision.
#include <cstddef>

// 3x3 form: a and v are row-major blocks of 9 floats (element r,c at 3r + c).
bool decomposeSvd(float a[9], float w[3], float v[9]);

// m x 3 form: rows[i] points at the 3 floats of row i; v[r] at the 3 floats of row r
// of V. Fails only when its scratch space cannot be had.
bool decomposeSvd(float* const* rows, size_t m, float w[3], float* const v[3]);

// Index of the smallest singular value; the first one wins among equal values.
int smallestSingularValue(const float w[3]);
