// findBetween and `transform to` on saved points related by known similarities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/Registration.h"
#include "model/Transform.h"
#include "support/edit_mesh.h"

namespace {

// A known similarity: rotate about axis by degrees, scale uniformly, then shift. apply builds
// targets from it, and expectMatches checks the fit against it.
struct Similarity {
    double axis[3];
    double degrees;
    double scale;
    double shift[3];
};

// Rodrigues rotation about a (not necessarily unit) axis, row-major.
void rotationMatrix(const Similarity& s, double r[9]) {
    // Normalises the axis first, so (1, 1, 0) and (2, 2, 0) give the same rotation. r is
    // row-major, r[3*row+col].
    const double n =
        std::sqrt(s.axis[0] * s.axis[0] + s.axis[1] * s.axis[1] + s.axis[2] * s.axis[2]);
    const double x = s.axis[0] / n, y = s.axis[1] / n, z = s.axis[2] / n;
    const double t = s.degrees * M_PI / 180.0, c = std::cos(t), sn = std::sin(t), k = 1 - c;
    const double m[9] = {c + x * x * k,      x * y * k - z * sn, x * z * k + y * sn,
                         y * x * k + z * sn, c + y * y * k,      y * z * k - x * sn,
                         z * x * k - y * sn, z * y * k + x * sn, c + z * z * k};
    std::copy(m, m + 9, r);
}

// Computes scale*R*p + shift in double and rounds once to float. Each target therefore carries one
// float rounding, which the residual tolerances allow for.
velGenericPoint apply(const Similarity& s, const velGenericPoint& p) {
    double r[9];
    rotationMatrix(s, r);
    const double v[3] = {p.x, p.y, p.z};
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] =
            s.scale * (r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2]) + s.shift[i];
    return {float(out[0]), float(out[1]), float(out[2])};
}

// Largest distance between M * source[j] (in double) and target[j].
double worstResidual(const float* m, const std::vector<velGenericPoint>& source,
                     const std::vector<velGenericPoint>& target) {
    // m is a column-major 4x4: m[r], m[4+r] and m[8+r] are row r's linear part, and m[12+r] is its
    // shift.
    double worst = 0;
    for (size_t j = 0; j < source.size(); ++j) {
        const double p[3] = {source[j].x, source[j].y, source[j].z};
        const double q[3] = {target[j].x, target[j].y, target[j].z};
        double d2 = 0;
        for (int r = 0; r < 3; ++r) {
            const double x = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
            d2 += (x - q[r]) * (x - q[r]);
        }
        worst = std::max(worst, std::sqrt(d2));
    }
    return worst;
}

// The determinant of the upper-left 3x3, in double. For a similarity it is the scale cubed, e.g. 8
// for scale 2.
double linearDeterminant(const float* m) {
    return double(m[0]) * (double(m[5]) * m[10] - double(m[9]) * m[6]) -
           double(m[4]) * (double(m[1]) * m[10] - double(m[9]) * m[2]) +
           double(m[8]) * (double(m[1]) * m[6] - double(m[5]) * m[2]);
}

// Scale-free check of the fitted linear part against the similarity used.
void expectMatches(const float* m, const Similarity& s) {
    // Divides each fitted entry by the scale and compares it with the rotation to within 2e-4. It
    // then checks the scale on its own through the cube root of the determinant.
    double r[9];
    rotationMatrix(s, r);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m[4 * col + row] / s.scale, r[3 * row + col], 2e-4)
                << "row " << row << " col " << col;
    const double k = std::cbrt(linearDeterminant(m));
    EXPECT_NEAR(k / s.scale, 1.0, 1e-4);
    EXPECT_GT(linearDeterminant(m), 0.0);  // a rotation, never a reflection
}

// Five points, not all in one plane.
const std::vector<velGenericPoint> kTetra = {
    {0, 0, 0}, {3, 0, 0}, {0, 2, 0}, {0, 0, 1.5f}, {1, 1, 1}};
// Three points, the fewest findBetween accepts.
const std::vector<velGenericPoint> kTriangle = {{0, 0, 0}, {4, 1, 0}, {1, 3, 2}};
// Five points, all at y = 0: a flat layout spanning x and z only.
const std::vector<velGenericPoint> kCoplanar = {
    {0, 0, 0}, {5, 0, 0}, {0, 0, 5}, {5, 0, 5}, {2, 0, 3}};

// The cases cover a pure shift at 0 degrees, turns near 180 degrees, scales from 0.001 to 1000,
// and a survey-sized shift.
const Similarity kCases[] = {
    {{1, 0, 0}, 90, 1, {0, 0, 0}},
    {{0, 1, 0}, 90, 2, {10, -3, 7}},
    {{0, 0, 1}, -135, 0.5, {1, 2, 3}},
    {{1, 1, 0}, 30, 1, {0, 0, 0}},
    {{1, -2, 3}, 170, 3.5, {-40, 5, 2}},
    {{0.3, 0.2, -1}, 179.5, 1, {0, 0, 0}},
    {{1, 1, 1}, 0, 1, {5, 5, 5}},
    {{0, 1, 0}, 45, 0.001, {0.01, 0, 0}},
    {{2, 0, 1}, -60, 1000, {100, 200, 300}},
    {{0, 1, 0}, 12, 1000, {457123.25, 312.5, 512345.75}},
};

}  // namespace

// Three layouts times ten similarities makes thirty fits.
TEST(Registration, RecoversKnownSimilaritiesForEveryPointLayout) {
    const struct {
        const char* name;
        const std::vector<velGenericPoint>* points;
    } layouts[] = {{"general", &kTetra}, {"three points", &kTriangle}, {"coplanar", &kCoplanar}};
    resetLog();
    setLogLevel(2);
    int adjusted = 0;
    for (const auto& layout : layouts) {
        for (const Similarity& s : kCases) {
            SCOPED_TRACE(std::string(layout.name) + " angle " + std::to_string(s.degrees) +
                         " scale " + std::to_string(s.scale));
            std::vector<velGenericPoint> target;
            for (const velGenericPoint& p : *layout.points) target.push_back(apply(s, p));
            std::unique_ptr<float[]> m = findBetween(*layout.points, target);
            ASSERT_TRUE(m);
            expectMatches(m.get(), s);
            // A rough size of the target coordinates, so the tolerance grows with them. The first
            // case gives 6 and a tolerance of about 1.3e-5; the last gives 975,469 and about 1.95.
            const double reach = 6 * s.scale + std::fabs(s.shift[0]) + std::fabs(s.shift[2]);
            EXPECT_LT(worstResidual(m.get(), *layout.points, target), 2e-6 * reach + 1e-6);
            // The bottom row stays 0 0 0 1, so the fitted matrix is affine.
            EXPECT_EQ(m[3], 0.0f);
            EXPECT_EQ(m[7], 0.0f);
            EXPECT_EQ(m[11], 0.0f);
            EXPECT_EQ(m[15], 1.0f);
            // Counts reflection adjustments from the held lines. The log is reset after each case,
            // so no line is counted twice.
            for (uint32_t i = 0; i < heldLines(); ++i)
                adjusted += std::string(heldLine(i)) == "findBetween(): Adjusting R...";
            resetLog();
            setLogLevel(2);
        }
    }
    setLogLevel(0);
    // Flat layouts leave the sign of the null direction to the decomposition; some of
    // these cases must have gone through the reflection fix for the test to cover it.
    EXPECT_GT(adjusted, 0);
}

TEST(Registration, NoisyPointsGiveTheLeastSquaresRotation) {
    // Fixed seeds keep the random points and the noise the same on every run.
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
    const Similarity s{{1, 2, 2}, 40, 1.5, {30, -4, 12}};
    std::vector<velGenericPoint> source, target;
    // Sixty points in a 40-unit cube, each target offset by noise with standard deviation 0.01.
    for (int j = 0; j < 60; ++j) {
        source.push_back({spread(rng), spread(rng), spread(rng)});
        velGenericPoint q = apply(s, source.back());
        target.push_back({q.x + noise(rng), q.y + noise(rng), q.z + noise(rng)});
    }
    std::unique_ptr<float[]> m = findBetween(source, target);
    ASSERT_TRUE(m);
    double r[9];
    rotationMatrix(s, r);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m[4 * col + row] / s.scale, r[3 * row + col], 2e-3);
    // The bound allows for the noise, which no rotation can remove.
    EXPECT_LT(worstResidual(m.get(), source, target), 0.06);
}

// A local scan registered onto survey coordinates (hundreds of kilometres): the fit
// must stay within a few float steps of those coordinates, not drift with the sums.
TEST(Registration, SurveyCoordinatesKeepFloatResolution) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> spread(-60.0f, 60.0f);
    // A 73-degree turn with a shift of hundreds of kilometres and unit scale.
    const Similarity s{{0.1, 1, 0.05}, 73, 1.0, {457321.3, 287.6, 512987.4}};
    std::vector<velGenericPoint> source, target;
    for (int j = 0; j < 400; ++j) {
        // The points span 120 units in x and z but only 24 in y.
        source.push_back({spread(rng), spread(rng) * 0.2f, spread(rng)});
        target.push_back(apply(s, source.back()));
    }
    std::unique_ptr<float[]> m = findBetween(source, target);
    ASSERT_TRUE(m);
    // One float step at 5e5 is 1/32 m; the targets and the translation each round once.
    EXPECT_LT(worstResidual(m.get(), source, target), 0.1);
}

TEST(Registration, RefusesTooFewMismatchedOrCoincidentPoints) {
    const std::vector<velGenericPoint> two = {{0, 0, 0}, {1, 0, 0}};
    // Refused: two points, lists of different lengths (five against three), and a source whose
    // three points coincide.
    EXPECT_FALSE(findBetween(two, two));
    EXPECT_FALSE(findBetween(kTetra, kTriangle));
    const std::vector<velGenericPoint> same = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    EXPECT_FALSE(findBetween(same, kTriangle));
}

TEST(Registration, LogsEveryPairWithItsResidual) {
    resetLog();
    setLogLevel(2);
    const Similarity s{{0, 1, 0}, 90, 2, {1, 2, 3}};
    std::vector<velGenericPoint> target;
    for (const velGenericPoint& p : kTriangle) target.push_back(apply(s, p));
    ASSERT_TRUE(findBetween(kTriangle, target));
    int pairs = 0;
    bool sawCovariance = false, sawU = false;
    // Each "Point (" line is one pair, with its residual after the last '='. kTriangle's three
    // points give three pairs.
    for (uint32_t i = 0; i < heldLines(); ++i) {
        const std::string line = heldLine(i);
        sawCovariance |= line == "findBetween(): Covariance matrix computed:";
        sawU |= line == "findBetwen(): SVD decomposition: U = ";
        if (line.rfind("findBetween(): Point (", 0) != 0) continue;
        ++pairs;
        const double distance = std::atof(line.substr(line.rfind('=') + 1).c_str());
        EXPECT_LT(distance, 1e-4) << line;
    }
    EXPECT_EQ(pairs, 3);
    EXPECT_TRUE(sawCovariance);
    EXPECT_TRUE(sawU);
    // The first held line is the first source point, (0, 0, 0).
    EXPECT_EQ(std::string(heldLine(0)), "findBetween(): Pa[0] = (0.000000, 0.000000, 0.000000)");
    setLogLevel(0);
}

// The twelve numbers of the last "model 0 transform matrix" line, row by row.
std::vector<double> writtenMatrix(const std::string& err) {
    // Searches from the end, so only the last matrix printed counts. Each row (x, y, z) has three
    // linear entries and a shift; anything short of twelve numbers gives an empty result, which
    // fails the callers' size checks.
    const size_t at = err.rfind("model 0 transform matrix x ");
    if (at == std::string::npos) return {};
    double v[12];
    const int n = std::sscanf(err.c_str() + at,
                              "model 0 transform matrix x %lf %lf %lf %lf y %lf %lf %lf %lf z "
                              "%lf %lf %lf %lf",
                              &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                              &v[10], &v[11]);
    return n == 12 ? std::vector<double>(v, v + 12) : std::vector<double>{};
}

// World position of a model point under a column-major matrix.
velGenericPoint placedBy(const float* m, const velGenericPoint& p) {
    // Applies the column-major matrix in double and rounds to float.
    float out[3];
    for (int r = 0; r < 3; ++r)
        out[r] =
            float(double(m[r]) * p.x + double(m[4 + r]) * p.y + double(m[8 + r]) * p.z + m[12 + r]);
    return {out[0], out[1], out[2]};
}

TEST(Registration, TheRegisteredModelLandsWhereTheMovedMasterIs) {
    // The master has been placed (a quarter turn and a shift); the model's points are the
    // master's, turned, scaled and shifted in model coordinates.
    TestMesh model({{0, 0, 0}}), master({{0, 0, 0}});
    // Column-major: the linear columns are (0,0,-1), (0,1,0) and (1,0,0), a quarter turn about y,
    // and the last column shifts by (120, -3, 45).
    const float place[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 120, -3, 45, 1};
    std::copy(place, place + 16, master.model->affineMatrix);
    const Similarity s{{1, 2, 0.5}, 35, 0.5, {-7, 2, 11}};
    const char* names[] = {"a", "b", "c", "d"};
    const velGenericPoint pts[] = {{1, 0, 2}, {6, 1, 0}, {2, 5, 1}, {0, 2, 7}};
    for (int i = 0; i < 4; ++i) {
        master.model->savedPoints[names[i]] = pts[i];
        model.model->savedPoints[names[i]] = apply(s, pts[i]);
    }
    for (bool compose : {false, true}) {
        // The current placement counts only when composing: set one that differs.
        const float current[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1};
        std::copy(current, current + 16, model.model->affineMatrix);
        // transformTo prints its final matrix to standard error; the captured text is parsed to
        // check it.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(transformTo(*model.model, *master.model, compose));
        const std::vector<double> written = writtenMatrix(testing::internal::GetCapturedStderr());
        const float* m = model.model->affineMatrix;
        for (int i = 0; i < 4; ++i) {
            // Without compose each point meets its namesake in the world; with compose
            // the fit acts after the current placement, so the point moved by it does.
            velGenericPoint p = model.model->savedPoints[names[i]];
            if (compose) p = {p.x, p.y - 4, p.z};
            const velGenericPoint got = placedBy(m, p), want = placedBy(place, pts[i]);
            EXPECT_NEAR(got.x, want.x, 1e-3) << names[i] << " compose " << compose;
            EXPECT_NEAR(got.y, want.y, 1e-3) << names[i] << " compose " << compose;
            EXPECT_NEAR(got.z, want.z, 1e-3) << names[i] << " compose " << compose;
        }
        ASSERT_EQ(written.size(), 12u);
        // The printed rows match the stored column-major matrix entry for entry: written row r,
        // column c is m[4*c+r].
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(written[size_t(4 * r + c)], m[4 * c + r], 1e-5);
    }
}

TEST(Registration, TransformToUsesSharedNamesOnlyAndComposes) {
    TestMesh a({{0, 0, 0}}), b({{0, 0, 0}});
    const Similarity s{{0, 1, 0}, 90, 2, {5, 0, -1}};
    const char* names[] = {"a", "b", "c", "d"};
    const velGenericPoint pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        a.model->savedPoints[names[i]] = pts[i];
        b.model->savedPoints[names[i]] = apply(s, pts[i]);
    }
    // These names exist in one model only, so they have no partner. The four shared pairs alone
    // fit s exactly.
    a.model->savedPoints["only-in-a"] = {100, 100, 100};
    b.model->savedPoints["only-in-b"] = {-100, 7, 7};

    // The first fit maps a's points onto b's, so its linear part matches s.
    ASSERT_TRUE(transformTo(*a.model, *b.model, false));
    expectMatches(a.model->affineMatrix, s);
    float once[16];
    std::copy(a.model->affineMatrix, a.model->affineMatrix + 16, once);

    // Composing applies the fit after the current matrix: twice the similarity, and
    // standard error shows that final matrix.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(transformTo(*a.model, *b.model, true));
    const std::vector<double> written = writtenMatrix(testing::internal::GetCapturedStderr());
    float twice[16];
    std::copy(once, once + 16, twice);
    // The expected result of composing is the single fit multiplied by itself, since the second
    // call fits the same points again.
    multiplyMatrix(twice, once);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.model->affineMatrix[i], twice[i], 1e-4);
    ASSERT_EQ(written.size(), 12u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(written[size_t(4 * r + c)], twice[4 * c + r], 1e-5) << r << " " << c;

    // Two shared names are not enough: the matrix stays.
    TestMesh c({{0, 0, 0}});
    // c shares only a and b with b's model, and zz has no partner: two pairs are fewer than the
    // three the fit needs.
    c.model->savedPoints["a"] = pts[0];
    c.model->savedPoints["b"] = pts[1];
    c.model->savedPoints["zz"] = pts[2];
    const float before = c.model->affineMatrix[0];
    EXPECT_FALSE(transformTo(*c.model, *b.model, false));
    // The failed call leaves the matrix unchanged, checked through its first entry.
    EXPECT_EQ(c.model->affineMatrix[0], before);
}
