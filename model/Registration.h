#pragma once
// Similarity transform (rotation, uniform scale, translation) that carries one list of
// points onto another, paired by position in the lists.
#include <memory>
#include <vector>

#include "model/ModelTypes.h"

// The origins the source and target points are stored relative to (see SceneOrigin.h).
struct PointOrigins {
    double source[3] = {0, 0, 0};
    double target[3] = {0, 0, 0};
};

// Returns a 4x4 column-major matrix M with M * source[j] ~ target[j] (stored values), or
// nothing when there are fewer than three pairs, the lists differ in length, or the
// points allow no finite fit (all source points at one place). Logs its working at
// levels 1 and 2 and writes the result to standard error, both in real coordinates.
std::unique_ptr<float[]> findBetween(std::vector<velGenericPoint> source,
                                     std::vector<velGenericPoint> target,
                                     const PointOrigins& origins = {});

// findBetween without the result on standard error, for a caller that writes the matrix
// it makes of the fit (registration writes the model's final placement).
std::unique_ptr<float[]> fitBetween(std::vector<velGenericPoint> source,
                                    std::vector<velGenericPoint> target,
                                    const PointOrigins& origins = {});

// The fit between real positions: real rows (3 x 4, row-major) of a matrix from
// findBetween or fitBetween made with these origins.
void realFitRows(const float* fitted, const PointOrigins& origins, double rows[12]);

// Writes real rows (3 x 4, row-major) to standard error as findBetween writes its result:
// three "x' = ..." lines and a `model 0 transform matrix` line that can be typed back.
void writeRegistrationResult(const double rows[12]);
