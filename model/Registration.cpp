/*
 * Fits a similarity transform between paired point lists. Centroids are summed in double, the
 * scale is the ratio of summed distances from the centroids, and the rotation comes from an SVD of
 * the scaled cross-covariance of the centred points. The translation comes from both centroids.
 * fitBetween builds the column-major 4x4 matrix and logs its working. findBetween adds the
 * real-coordinate result on standard error through realFitRows and writeRegistrationResult. Stored
 * values become real ones through toReal with the origins.
 */
#include "model/Registration.h"

#include <cmath>
#include <cstdio>

#include "engine/MessageLog.h"
#include "model/SceneOrigin.h"
#include "model/Svd.h"

namespace {

// Centroids and the translation are kept in double: survey coordinates run to hundreds
// of thousands of metres, where a float sum over the points drifts by many float steps.
using Wide = double;

struct Vec3 {
    Wide x, y, z;
};

// Divides by the point count; fitBetween only calls this with at least three points.
Vec3 centroid(const std::vector<velGenericPoint>& points) {
    Vec3 sum{0, 0, 0};
    for (const velGenericPoint& p : points) {
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
    }
    const Wide n = Wide(points.size());
    return {sum.x / n, sum.y / n, sum.z / n};
}

// Point minus centroid, rounded to float once.
void centred(const velGenericPoint& p, const Vec3& c, float out[3]) {
    out[0] = float(p.x - c.x);
    out[1] = float(p.y - c.y);
    out[2] = float(p.z - c.z);
}

float summedDistance(const std::vector<velGenericPoint>& points, const Vec3& c) {
    float sum = 0.0f;
    for (const velGenericPoint& p : points) {
        float d[3];
        centred(p, c, d);
        sum += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    return sum;
}

void logRows(const char* title, const float m[9], const char* rowFormat) {
    logLine(2, "%s", title);
    for (int r = 0; r < 3; ++r) logLine(2, rowFormat, m[3 * r], m[3 * r + 1], m[3 * r + 2]);
}

// r = V * U^T
void rotationFrom(const float v[9], const float u[9], float r[9]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += v[3 * i + k] * u[3 * j + k];
            r[3 * i + j] = sum;
        }
}

float determinant(const float m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Between real positions the fitted matrix's translation gains o_target - L * o_source
// (row r of it returned here; zero when both origins are).
double originShift(const float* m, const PointOrigins& o, int r) {
    const double* s = o.source;
    if (s[0] == 0 && s[1] == 0 && s[2] == 0) return o.target[r];
    double moved = 0;
    // m[4*c+r] is row r, column c of the column-major matrix, so this is row r of the linear part
    // applied to the source origin.
    for (int c = 0; c < 3; ++c) moved += double(m[4 * c + r]) * s[c];
    return o.target[r] - moved;
}

void realTranslation(const float* m, const PointOrigins& o, double t[3]) {
    // The stored translation column m[12..14] is combined with the origin shift for each row.
    for (int r = 0; r < 3; ++r) t[r] = toReal(double(m[12 + r]), originShift(m, o, r));
}

void logPoints(const char* format, const std::vector<velGenericPoint>& points, const double o[3]) {
    for (size_t j = 0; j < points.size(); ++j)
        logLine(2, format, int(j), toReal(points[j].x, o[0]), toReal(points[j].y, o[1]),
                toReal(points[j].z, o[2]));
}

}  // namespace

void realFitRows(const float* m, const PointOrigins& o, double rows[12]) {
    double t[3];
    realTranslation(m, o, t);
    for (int r = 0; r < 3; ++r) {
        // Transposes column-major storage into row-major rows: element (r,c) is m[4c+r].
        for (int c = 0; c < 3; ++c) rows[4 * r + c] = m[4 * c + r];
        rows[4 * r + 3] = t[r];
    }
}

void writeRegistrationResult(const double rows[12]) {
    // "xyz"[r] picks the row's letter, and %+f prints the sign, so an identity row reads "x' =
    // 1.000000*x +0.000000*y +0.000000*z +0.000000".
    for (int r = 0; r < 3; ++r)
        std::fprintf(stderr, "%c' = %f*x %+f*y %+f*z %+f\r\n", "xyz"[r], rows[4 * r],
                     rows[4 * r + 1], rows[4 * r + 2], rows[4 * r + 3]);
    std::fprintf(stderr, "model 0 transform matrix x %f %f %f %f y %f %f %f %f z %f %f %f %f\r\n",
                 rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], rows[6], rows[7], rows[8],
                 rows[9], rows[10], rows[11]);
}

std::unique_ptr<float[]> findBetween(std::vector<velGenericPoint> pa,
                                     std::vector<velGenericPoint> pb, const PointOrigins& o) {
    std::unique_ptr<float[]> m = fitBetween(std::move(pa), std::move(pb), o);
    if (m) {
        double rows[12];
        realFitRows(m.get(), o, rows);
        writeRegistrationResult(rows);
    }
    return m;
}

std::unique_ptr<float[]> fitBetween(std::vector<velGenericPoint> pa,
                                    std::vector<velGenericPoint> pb, const PointOrigins& o) {
    const size_t n = pa.size();
    // Returns before any logging when there are fewer than three pairs or the lengths differ.
    if (n < 3 || pb.size() != n) return nullptr;

    logPoints("findBetween(): Pa[%d] = (%f, %f, %f)", pa, o.source);
    logPoints("findBetween(): Pb[%d] = (%f, %f, %f)", pb, o.target);

    const Vec3 ca = centroid(pa), cb = centroid(pb);
    logLine(2, "findBetween(): Centroid ca = (%f, %f, %f)", toReal(ca.x, o.source[0]),
            toReal(ca.y, o.source[1]), toReal(ca.z, o.source[2]));
    logLine(2, "findBetween(): Centroid cb = (%f, %f, %f)", toReal(cb.x, o.target[0]),
            toReal(cb.y, o.target[1]), toReal(cb.z, o.target[2]));

    // If the target distances from cb sum to 6 and the source distances from ca sum to 3, then s =
    // 2. If all source points coincide, the denominator is 0 and the non-finite result is caught
    // at the end.
    const float s = summedDistance(pb, cb) / summedDistance(pa, ca);
    logLine(2, "findBetween(): Scale between models = %f", s);

    // h[r][c] sums da[r]*db[c] over the pairs. A positive s scales only the singular values, not U
    // or V.
    float h[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t j = 0; j < n; ++j) {
        float da[3], db[3];
        centred(pa[j], ca, da);
        centred(pb[j], cb, db);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) h[3 * r + c] += da[r] * db[c];
    }
    for (float& e : h) e *= s;
    logRows("findBetween(): Covariance matrix computed:", h, "\t%f\t%f\t%f");

    float w[3], v[9];
    decomposeSvd(h, w, v);  // h now holds U
    logRows("findBetwen(): SVD decomposition: U = ", h, "\t%f\t%f\t%f");
    logRows("findBetween(): SVD decomposition: V = ", v, "\t%f\t%f\t%f\n");
    logLine(2, "findBetween(): S = %f\t%f\t%f", w[0], w[1], w[2]);

    float rot[9];
    rotationFrom(v, h, rot);
    // A negative determinant means V U^T is a reflection. Negating the column of V that
    // smallestSingularValue picks from w flips the determinant's sign, giving a rotation.
    if (determinant(rot) < 0.0f) {
        logLine(2, "findBetween(): Adjusting R...");
        const int k = smallestSingularValue(w);
        for (int r = 0; r < 3; ++r) v[3 * r + k] = -v[3 * r + k];
        rotationFrom(v, h, rot);
    }
    logRows("findBetween(): Transform: R = ", rot, "\t%f\t%f\t%f");

    Wide t[3];
    const Wide cav[3] = {ca.x, ca.y, ca.z}, cbv[3] = {cb.x, cb.y, cb.z};
    for (int r = 0; r < 3; ++r) {
        Wide moved = 0;
        // t = cb - s*R*ca in double. For example, with s = 1, R = identity, ca = (1,0,0) and cb =
        // (4,0,0), t = (3,0,0).
        for (int k = 0; k < 3; ++k) moved += Wide(s * rot[3 * r + k]) * cav[k];
        t[r] = cbv[r] - moved;
    }
    std::unique_ptr<float[]> m(new float[16]);
    for (int r = 0; r < 3; ++r) {
        // Column-major placement: row r, column c of s*R goes to m[4c+r]. The bottom row m[3],
        // m[7], m[11] is zeroed, and m[15] is set to 1.
        for (int c = 0; c < 3; ++c) m[4 * c + r] = s * rot[3 * r + c];
        m[12 + r] = float(t[r]);
        m[4 * r + 3] = 0.0f;
    }
    m[15] = 1.0f;
    logLine(2, "findBetween(): Transform T = %f\t%f\t%f", toReal(t[0], originShift(m.get(), o, 0)),
            toReal(t[1], originShift(m.get(), o, 1)), toReal(t[2], originShift(m.get(), o, 2)));

    // Applies the finished matrix in double to each stored source point and logs its distance from
    // its partner at level 1, as a check on the fit.
    for (size_t j = 0; j < n; ++j) {
        const Wide p[3] = {pa[j].x, pa[j].y, pa[j].z};
        Wide q[3];
        for (int r = 0; r < 3; ++r)
            q[r] =
                Wide(m[r]) * p[0] + Wide(m[4 + r]) * p[1] + Wide(m[8 + r]) * p[2] + Wide(m[12 + r]);
        const Wide dx = q[0] - pb[j].x, dy = q[1] - pb[j].y, dz = q[2] - pb[j].z;
        logLine(1,
                "findBetween(): Point (%f, %f, %f) translates to (%f, %f, %f), should be "
                "(%f, %f, %f). Distance = %f",
                toReal(pa[j].x, o.source[0]), toReal(pa[j].y, o.source[1]),
                toReal(pa[j].z, o.source[2]), toReal(q[0], o.target[0]), toReal(q[1], o.target[1]),
                toReal(q[2], o.target[2]), toReal(pb[j].x, o.target[0]),
                toReal(pb[j].y, o.target[1]), toReal(pb[j].z, o.target[2]),
                double(std::sqrt(dx * dx + dy * dy + dz * dz)));
    }

    // The check runs after all logging, so a failed fit still shows its working.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return nullptr;  // coincident source points: no fit
    return m;
}
