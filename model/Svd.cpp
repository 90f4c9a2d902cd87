/*
 * Computes the singular value decomposition of an m x 3 single-precision matrix using double
 * arithmetic, by the Golub-Reinsch method. Both entry points wrap their storage in a view and run
 * one GolubReinsch object. Its run method goes through four phases in a fixed order. First,
 * Householder reduction to bidiagonal form puts the diagonal in w and the superdiagonal in e_.
 * Next, the right transforms are accumulated into v, then the left transforms are accumulated over
 * a, turning it into U. Last, implicit-shift QR sweeps drive each superdiagonal to zero from the
 * bottom value upwards. The phases share a_, w_, v_, e_ and anorm_, which is the largest |w[i]| +
 * |e[i]| and decides when a value counts as zero.
 */
#include "model/Svd.h"

#include <cmath>

namespace {

constexpr int kCols = 3;
constexpr int kMaxSweeps = 30;

// Length of (a, b) without overflow or needless underflow.
double hypotSafe(double a, double b) {
    const double fa = std::fabs(a);
    const double fb = std::fabs(b);
    // Dividing the smaller magnitude by the larger keeps q at most 1, so q*q cannot overflow; for
    // (3, 4), q = 0.75 and the result is 4 * sqrt(1.5625) = 5.
    if (fa > fb) {
        const double q = fb / fa;
        return fa * std::sqrt(1.0 + q * q);
    }
    // Reached with fa <= fb, so fb == 0 means both are zero; returning here avoids dividing 0 by
    // 0.
    if (fb == 0.0) return 0.0;
    const double q = fa / fb;
    return fb * std::sqrt(1.0 + q * q);
}

double withSignOf(double magnitude, double sign) {
    return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Both storage forms go through these accessors; every element is read into a double
// and written back as a float.
struct RowsView {
    float* const* rows;
    float& operator()(int r, int c) const { return rows[r][c]; }
};
struct BlockView {
    float* block;
    float& operator()(int r, int c) const { return block[3 * r + c]; }
};

template <class A, class V>
class GolubReinsch {
public:
    GolubReinsch(A a, int m, float* w, V v) : a_(a), m_(m), w_(w), v_(v) {}

    // The order is required: accumulateRight reads the row Householder vectors stored right of the
    // diagonal in a_, and accumulateLeft then zeroes them while turning a_ into U; diagonalise
    // works upward because each converged bottom value splits off.
    void run() {
        bidiagonalise();
        accumulateRight();
        accumulateLeft();
        for (int k = kCols - 1; k >= 0; --k) diagonalise(k);
    }

private:
    // x counts as zero when adding it to anorm_ leaves anorm_ unchanged in double; with anorm_ of
    // 0 only an exact zero qualifies.
    bool negligible(double x) const { return std::fabs(x) + anorm_ == anorm_; }

    // Householder step on column i below the diagonal; returns the new diagonal value.
    double reduceColumn(int i) {
        // Scaling by the sum of absolute values keeps s from overflowing or underflowing; an
        // all-zero column is left as it is and gives a diagonal of 0.
        double scale = 0.0;
        for (int k = i; k < m_; ++k) scale += std::fabs(double(a_(k, i)));
        if (scale == 0.0) return 0.0;
        double s = 0.0;
        for (int k = i; k < m_; ++k) {
            a_(k, i) = float(a_(k, i) / scale);
            s += double(a_(k, i)) * a_(k, i);
        }
        const double f = a_(i, i);
        // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling, and h =
        // f*g - s is strictly negative.
        const double g = -withSignOf(std::sqrt(s), f);
        const double h = f * g - s;
        a_(i, i) = float(f - g);
        for (int j = i + 1; j < kCols; ++j) {
            double dot = 0.0;
            for (int k = i; k < m_; ++k) dot += double(a_(k, i)) * a_(k, j);
            const double factor = dot / h;
            for (int k = i; k < m_; ++k) a_(k, j) = float(a_(k, j) + factor * a_(k, i));
        }
        for (int k = i; k < m_; ++k) a_(k, i) = float(a_(k, i) * scale);
        // Returns the diagonal in the original units; for the column (3, 4), scale is 7, s =
        // 25/49, g = -5/7, and the result is -5.
        return scale * g;
    }

    // Householder step on row i right of the superdiagonal; returns the new superdiagonal.
    double reduceRow(int i) {
        // Mirrors reduceColumn along row i over columns l..2; the reflection vector divided by h
        // is parked in e_[l..2], which bidiagonalise overwrites with real superdiagonals on its
        // later steps.
        const int l = i + 1;
        double scale = 0.0;
        for (int k = l; k < kCols; ++k) scale += std::fabs(double(a_(i, k)));
        if (scale == 0.0) return 0.0;
        double s = 0.0;
        for (int k = l; k < kCols; ++k) {
            a_(i, k) = float(a_(i, k) / scale);
            s += double(a_(i, k)) * a_(i, k);
        }
        const double f = a_(i, l);
        const double g = -withSignOf(std::sqrt(s), f);
        const double h = f * g - s;
        a_(i, l) = float(f - g);
        for (int k = l; k < kCols; ++k) e_[k] = a_(i, k) / h;
        for (int j = l; j < m_; ++j) {
            double dot = 0.0;
            for (int k = l; k < kCols; ++k) dot += double(a_(j, k)) * a_(i, k);
            for (int k = l; k < kCols; ++k) a_(j, k) = float(a_(j, k) + dot * e_[k]);
        }
        for (int k = l; k < kCols; ++k) a_(i, k) = float(a_(i, k) * scale);
        return scale * g;
    }

    void bidiagonalise() {
        double g = 0.0;
        for (int i = 0; i < kCols; ++i) {
            // e_[i] is the superdiagonal element left of row i's diagonal (e_[0] = 0).
            e_[i] = g;
            // Rows at or beyond m have nothing below the diagonal, so their diagonal is 0; the
            // last column has nothing right of its superdiagonal, so it gets no row step.
            const double diag = i < m_ ? reduceColumn(i) : 0.0;
            w_[i] = float(diag);
            g = (i < m_ && i != kCols - 1) ? reduceRow(i) : 0.0;
            // anorm_ ends as the largest |w[i]| + |e[i]|, the scale that negligible tests against.
            const double size = std::fabs(double(w_[i])) + std::fabs(e_[i]);
            if (size > anorm_) anorm_ = size;
        }
    }

    // Builds V from the last column backwards; where the superdiagonal g is nonzero, the stored
    // row vector reflects the trailing block l..2; with m of 0 every g is 0 and V ends as the
    // identity.
    void accumulateRight() {
        double g = 0.0;
        int l = kCols;
        for (int i = kCols - 1; i >= 0; --i) {
            if (i < kCols - 1) {
                if (g != 0.0) {
                    // Divide twice rather than by the product, which may underflow.
                    for (int j = l; j < kCols; ++j)
                        v_(j, i) = float((double(a_(i, j)) / a_(i, l)) / g);
                    for (int j = l; j < kCols; ++j) {
                        double dot = 0.0;
                        for (int k = l; k < kCols; ++k) dot += double(a_(i, k)) * v_(k, j);
                        for (int k = l; k < kCols; ++k) v_(k, j) = float(v_(k, j) + dot * v_(k, i));
                    }
                }
                for (int j = l; j < kCols; ++j) v_(i, j) = v_(j, i) = 0.0f;
            }
            v_(i, i) = 1.0f;
            g = e_[i];
            l = i;
        }
    }

    // Turns a_ in place into U, starting from the last reduced column and using the vectors left
    // by reduceColumn with the diagonal w; only min(m, 3) columns are built.
    void accumulateLeft() {
        const int last = (m_ < kCols ? m_ : kCols) - 1;
        for (int i = last; i >= 0; --i) {
            const int l = i + 1;
            double g = w_[i];
            for (int j = l; j < kCols; ++j) a_(i, j) = 0.0f;
            // A zero diagonal means no reflection was applied at step i, so the column is cleared
            // and then becomes 1 on the diagonal.
            if (g != 0.0) {
                g = 1.0 / g;
                for (int j = l; j < kCols; ++j) {
                    double dot = 0.0;
                    for (int k = l; k < m_; ++k) dot += double(a_(k, i)) * a_(k, j);
                    const double factor = (dot / a_(i, i)) * g;
                    for (int k = i; k < m_; ++k) a_(k, j) = float(a_(k, j) + factor * a_(k, i));
                }
                for (int j = i; j < m_; ++j) a_(j, i) = float(a_(j, i) * g);
            } else {
                for (int j = i; j < m_; ++j) a_(j, i) = 0.0f;
            }
            a_(i, i) = float(a_(i, i) + 1.0);
        }
    }

    // Rotates columns p and q of U by (c, s).
    void rotateU(int p, int q, double c, double s) {
        for (int r = 0; r < m_; ++r) {
            const double y = a_(r, p);
            const double z = a_(r, q);
            a_(r, p) = float(y * c + z * s);
            a_(r, q) = float(z * c - y * s);
        }
    }
    void rotateV(int p, int q, double c, double s) {
        for (int r = 0; r < kCols; ++r) {
            const double x = v_(r, p);
            const double z = v_(r, q);
            v_(r, p) = float(x * c + z * s);
            v_(r, q) = float(z * c - x * s);
        }
    }

    // Lowest l such that the block l..k is unreduced; sets cancel when w[l-1] vanished
    // first and the superdiagonal e[l] still has to be chased out.
    int splitPoint(int k, bool& cancel) const {
        for (int l = k; l >= 0; --l) {
            // e_[0] is exactly 0; the explicit l == 0 test also holds when anorm is NaN.
            if (l == 0 || negligible(e_[l])) {
                cancel = false;
                return l;
            }
            if (negligible(w_[l - 1])) {
                cancel = true;
                return l;
            }
        }
        cancel = false;
        return 0;
    }

    // Chases e[l] down the block using rotations against the vanished w[l-1]; it carries s*e[i],
    // keeps c*e[i], stops once the carried value is negligible, and rotates only U.
    void cancelSuperdiagonal(int l, int k) {
        const int nm = l - 1;
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
            const double f = s * e_[i];
            e_[i] = c * e_[i];
            if (negligible(f)) break;
            const double g = w_[i];
            double h = hypotSafe(f, g);
            w_[i] = float(h);
            h = 1.0 / h;
            c = g * h;
            s = -f * h;
            rotateU(nm, i, c, s);
        }
    }

    // One implicit-shift QR sweep over the block l..k.
    void sweep(int l, int k) {
        // Called only with l < k, after splitPoint has shown that e[k], w[k-1] and w[l] are not
        // negligible, so the divisions by 2*h*y and by x have nonzero divisors.
        double x = w_[l];
        const int nm = k - 1;
        double y = w_[nm];
        double g = e_[nm];
        double h = e_[k];
        const double z = w_[k];
        // The shift comes from the trailing values w[k-1], w[k], e[k-1] and e[k], and sets the
        // first rotation of the sweep.
        double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
        g = hypotSafe(f, 1.0);
        f = ((x - z) * (x + z) + h * ((y / (f + withSignOf(g, f))) - h)) / x;
        double c = 1.0, s = 1.0;
        // Each step rotates V columns j, j+1 to clear the bulge in the superdiagonal, then U
        // columns j, j+1 to clear it below the diagonal, passing it on to j+1.
        for (int j = l; j <= nm; ++j) {
            const int i = j + 1;
            g = e_[i];
            y = w_[i];
            h = s * g;
            g = c * g;
            double zz = hypotSafe(f, h);
            e_[j] = zz;
            c = f / zz;
            s = h / zz;
            f = x * c + g * s;
            g = g * c - x * s;
            h = y * s;
            y *= c;
            rotateV(j, i, c, s);
            zz = hypotSafe(f, h);
            w_[j] = float(zz);
            if (zz != 0.0) {
                zz = 1.0 / zz;
                c = f * zz;
                s = h * zz;
            }
            f = c * g + s * y;
            x = c * y - s * g;
            rotateU(j, i, c, s);
        }
        // After the chase, the block's first superdiagonal is reset, and the last superdiagonal
        // and diagonal take the leftover f and x.
        e_[l] = 0.0;
        e_[k] = f;
        w_[k] = float(x);
    }

    void diagonalise(int k) {
        for (int sweeps = 0;; ++sweeps) {
            bool cancel = false;
            const int l = splitPoint(k, cancel);
            if (cancel) cancelSuperdiagonal(l, k);
            if (l == k) {
                // Negating both w[k] and column k of V keeps A = U diag(W) V^T, so a converged
                // value comes back non-negative.
                if (w_[k] < 0.0f) {
                    w_[k] = -w_[k];
                    for (int r = 0; r < kCols; ++r) v_(r, k) = -v_(r, k);
                }
                return;
            }
            // Not converged after the last allowed sweep: leave this value as it is.
            if (sweeps == kMaxSweeps) return;
            sweep(l, k);
        }
    }

    A a_;
    int m_;
    float* w_;
    V v_;
    double e_[kCols] = {0.0, 0.0, 0.0};
    double anorm_ = 0.0;
};

}  // namespace

// The 3x3 form has no failure path and always returns true.
bool decomposeSvd(float a[9], float w[3], float v[9]) {
    GolubReinsch<BlockView, BlockView>(BlockView{a}, 3, w, BlockView{v}).run();
    return true;
}

bool decomposeSvd(float* const* rows, size_t m, float w[3], float* const v[3]) {
    // More rows than an int counts would not fit any model; refuse rather than wrap.
    if (m > 0x7fffffffu) return false;
    GolubReinsch<RowsView, RowsView>(RowsView{rows}, int(m), w,
                                     RowsView{const_cast<float* const*>(v)})
        .run();
    return true;
}

// The strict < keeps the earlier index on ties; for example, {2, 1, 1} gives 1.
int smallestSingularValue(const float w[3]) {
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (w[i] < w[best]) best = i;
    return best;
}
