// The decomposition checked against Eigen's JacobiSVD on random, ill-conditioned,
// rank-deficient and tall matrices.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <random>
#include <vector>

#include "model/Svd.h"

namespace {

using Mat = Eigen::Matrix<double, Eigen::Dynamic, 3>;

// Holds one decomposition in Eigen form, with u having as many rows as the input, w the three
// singular values and v the 3x3 right factor, so that expectDecomposes can check that a equals u
// times diag(w) times v transposed.
struct Result {
    Mat u;
    Eigen::Vector3d w;
    Eigen::Matrix3d v;
};

// Copies the matrix into contiguous float rows and hands decomposeSvd an array of row pointers; U
// is then read back from those same rows, so the call writes U over its input in place.
Result runRows(const Mat& a) {
    const size_t m = size_t(a.rows());
    std::vector<float> data(3 * m);
    std::vector<float*> rows(m);
    for (size_t i = 0; i < m; ++i) {
        for (int c = 0; c < 3; ++c) data[3 * i + c] = float(a(Eigen::Index(i), c));
        rows[i] = &data[3 * i];
    }
    float w[3], vb[9];
    // Each of the three pointers addresses one row of vb, so vb[3 * i + c] is V(i, c), and the
    // row-major read-back below relies on this.
    float* v[3] = {vb, vb + 3, vb + 6};
    EXPECT_TRUE(decomposeSvd(rows.data(), m, w, v));
    Result r{Mat(a.rows(), 3), {}, {}};
    for (size_t i = 0; i < m; ++i)
        for (int c = 0; c < 3; ++c) r.u(Eigen::Index(i), c) = data[3 * i + c];
    for (int k = 0; k < 3; ++k) r.w[k] = w[k];
    for (int i = 0; i < 9; ++i) r.v(i / 3, i % 3) = vb[i];
    return r;
}

// The block form takes a row-major 3x3 array, with element (r, c) at 3 * r + c, and overwrites it
// with U, just as the rows form does.
Result runBlock(const Eigen::Matrix3d& a) {
    float block[9], w[3], v[9];
    for (int i = 0; i < 9; ++i) block[i] = float(a(i / 3, i % 3));
    EXPECT_TRUE(decomposeSvd(block, w, v));
    Result r{Mat(3, 3), {}, {}};
    for (int i = 0; i < 9; ++i) {
        r.u(i / 3, i % 3) = block[i];
        r.v(i / 3, i % 3) = v[i];
    }
    for (int k = 0; k < 3; ++k) r.w[k] = w[k];
    return r;
}

// Singular values as Eigen gives them, the reconstruction, and V orthonormal; U's
// columns orthonormal wherever their singular value is not zero.
void expectDecomposes(const Mat& a, const Result& r, const char* what) {
    SCOPED_TRACE(what);
    // The tolerance grows with the matrix norm, floored at 1, and with the square root of the row
    // count; for example, norm 20 and 3 rows give 2e-6 * 20 * 1.73, about 6.9e-5.
    const double scale = std::max(1.0, a.norm());
    const double tol = 2e-6 * scale * std::sqrt(double(a.rows()));
    Eigen::JacobiSVD<Mat> ref(a);
    std::vector<double> ours = {r.w[0], r.w[1], r.w[2]};
    // Eigen returns singular values in decreasing order, and decomposeSvd's order is not assumed,
    // so ours are sorted descending before the values are paired up.
    std::sort(ours.rbegin(), ours.rend());
    // A 1- or 2-row matrix has only that many reference singular values; the remaining ones are
    // checked only for being non-negative.
    const Eigen::Index ranks = std::min<Eigen::Index>(3, a.rows());
    for (Eigen::Index k = 0; k < ranks; ++k) EXPECT_NEAR(ours[k], ref.singularValues()[k], tol);
    for (int k = 0; k < 3; ++k) EXPECT_GE(r.w[k], 0.0);
    const Mat rebuilt = r.u * r.w.asDiagonal() * r.v.transpose();
    EXPECT_LT((rebuilt - a).cwiseAbs().maxCoeff(), tol);
    EXPECT_LT((r.v.transpose() * r.v - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-5);
    for (int c = 0; c < 3; ++c) {
        // A U column belonging to a zero singular value is arbitrary, and fewer than three rows
        // cannot hold three orthonormal columns, so both cases are skipped.
        if (r.w[c] <= 1e-6 * scale || a.rows() < 3) continue;
        for (int d = 0; d < 3; ++d) {
            if (r.w[d] <= 1e-6 * scale) continue;
            EXPECT_NEAR(r.u.col(c).dot(r.u.col(d)), c == d ? 1.0 : 0.0, 1e-5);
        }
    }
}

Eigen::Matrix3d randomRotation(std::mt19937& rng) {
    std::normal_distribution<double> n;
    Eigen::Quaterniond q(n(rng), n(rng), n(rng), n(rng));
    return q.normalized().toRotationMatrix();
}

}  // namespace

TEST(Svd, MatchesEigenOnRandomSquareMatrices) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int trial = 0; trial < 200; ++trial) {
        Eigen::Matrix3d a;
        // Rounding the entries through float means the decomposition and the reference see exactly
        // the same matrix, so conversion error is not charged against the tolerance.
        for (int i = 0; i < 9; ++i) a(i / 3, i % 3) = float(u(rng));
        expectDecomposes(a, runBlock(a), "block form");
        expectDecomposes(a, runRows(a), "rows form");
    }
}

TEST(Svd, MatchesEigenOnIllConditionedAndSingularMatrices) {
    std::mt19937 rng(11);
    const struct {
        const char* name;
        Eigen::Vector3d sigma;
    } cases[] = {
        {"condition 1e6", {1000, 1, 1e-3}},
        {"rank 2", {5, 2, 0}},
        {"rank 1", {3, 0, 0}},
        {"repeated", {2, 2, 2}},
        {"two equal small", {4, 1e-4, 1e-4}},
        {"zero", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        for (int trial = 0; trial < 20; ++trial) {
            // Two rotations around a diagonal give a matrix whose singular values are exactly
            // sigma, up to rounding.
            const Eigen::Matrix3d a =
                randomRotation(rng) * c.sigma.asDiagonal() * randomRotation(rng);
            Eigen::Matrix3d af = a.cast<float>().cast<double>();
            expectDecomposes(af, runBlock(af), c.name);
        }
    }
}

TEST(Svd, MatchesEigenOnTallAndShortMatrices) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (Eigen::Index rows : {1, 2, 3, 4, 17, 500}) {
        Mat a(rows, 3);
        for (Eigen::Index i = 0; i < rows; ++i)
            for (int c = 0; c < 3; ++c) a(i, c) = float(u(rng) * (c + 1));
        expectDecomposes(a, runRows(a), "tall random");
        // Nearly flat: points on a plane with tiny noise, as plane fitting sees them.
        for (Eigen::Index i = 0; i < rows; ++i) a(i, 1) = float(1e-5 * u(rng));
        expectDecomposes(a, runRows(a), "nearly flat");
    }
}

TEST(Svd, SurvivesNonFiniteInputWithinTheSweepLimit) {
    // Only completion is asserted here, with decomposeSvd returning true.
    float block[9] = {1, 2, 3, 4, NAN, 6, 7, 8, INFINITY}, w[3], v[9];
    EXPECT_TRUE(decomposeSvd(block, w, v));  // no hang, no fault; values are meaningless
}

// The index of the smallest value comes back, and on a tie the lower index wins: {1, 1, 2} gives
// 0, and {2, 0, 0} gives 1.
TEST(Svd, SmallestSingularValuePrefersTheFirstOfEqualOnes) {
    const struct {
        float w[3];
        int expected;
    } cases[] = {{{3, 1, 2}, 1}, {{1, 1, 2}, 0}, {{2, 0, 0}, 1}, {{5, 4, 3}, 2}};
    for (const auto& c : cases) EXPECT_EQ(smallestSingularValue(c.w), c.expected);
}
