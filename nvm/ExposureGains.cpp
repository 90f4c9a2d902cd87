#include "nvm/ExposureGains.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace {

constexpr int kPasses = 3;             // the fit, then twice without the outliers
constexpr double kLeastCut = 0.05;     // in natural logarithm: about 5%
constexpr double kSequenceLink = 1.0;  // weight of a link to the next photograph

// Grey level of a sample as a logarithm; false for one that tells nothing of exposure.
bool logGrey(const ColourSample& s, double& out) {
    if (s.rgb[0] >= 250 || s.rgb[1] >= 250 || s.rgb[2] >= 250) return false;
    const double grey = (2.0 * s.rgb[0] + 3.0 * s.rgb[1] + s.rgb[2]) / 6.0;
    if (grey < 8) return false;
    out = std::log(grey);
    return true;
}

// The usable samples grouped by vertex (counting sort), at most kGainSamplesPerVertex
// for each of the vertices kept.
struct ByVertex {
    std::vector<uint32_t> start;  // per vertex
    std::vector<uint32_t> photo;
    std::vector<double> value;

    ByVertex(const std::vector<ColourSample>& samples, uint32_t vertexCount) {
        const uint32_t stride = vertexCount / kGainVerticesMax + 1;
        start.assign(size_t(vertexCount) + 1, 0);
        double v;
        for (const ColourSample& s : samples)
            if (s.vertex % stride == 0 && logGrey(s, v) &&
                start[s.vertex + 1] < kGainSamplesPerVertex)
                ++start[s.vertex + 1];
        for (uint32_t i = 0; i < vertexCount; ++i) start[i + 1] += start[i];
        photo.resize(start[vertexCount]);
        value.resize(start[vertexCount]);
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (const ColourSample& s : samples)
            if (s.vertex % stride == 0 && fill[s.vertex] < start[s.vertex + 1] && logGrey(s, v)) {
                photo[fill[s.vertex]] = s.photo;
                value[fill[s.vertex]++] = v;
            }
    }
    uint32_t count(uint32_t i) const { return start[i + 1] - start[i]; }
    // How far vertex i's samples stray from gains x: the largest residual.
    double spread(uint32_t i, const std::vector<double>& x) const {
        const uint32_t b = start[i], k = count(i);
        double level = 0;
        for (uint32_t j = b; j < b + k; ++j) level += value[j] - x[photo[j]];
        level /= k;
        double worst = 0;
        for (uint32_t j = b; j < b + k; ++j)
            worst = std::max(worst, std::fabs(value[j] - x[photo[j]] - level));
        return worst;
    }
};

// The normal equations L x = b of the fit, x the logarithms of the gains: a vertex seen
// by K photographs links each pair of them with weight 1 / K.
struct Normal {
    std::vector<double> diagonal, b;
    std::unordered_map<uint64_t, double> links;  // key: photo a << 32 | photo c, a < c

    explicit Normal(size_t photos) : diagonal(photos, 0), b(photos, 0) {}

    void link(uint32_t a, uint32_t c, double w) {
        diagonal[a] += w;
        diagonal[c] += w;
        links[uint64_t(std::min(a, c)) << 32 | std::max(a, c)] += w;
    }
    void addVertex(const uint32_t* photo, const double* value, uint32_t k) {
        const double mean = std::accumulate(value, value + k, 0.0) / k;
        for (uint32_t j = 0; j < k; ++j) {
            b[photo[j]] += value[j] - mean;
            for (uint32_t m = j + 1; m < k; ++m) link(photo[j], photo[m], 1.0 / k);
        }
    }
    void multiply(const std::vector<double>& x, std::vector<double>& out) const {
        for (size_t i = 0; i < x.size(); ++i) out[i] = diagonal[i] * x[i];
        for (const auto& [key, w] : links) {
            const uint32_t a = uint32_t(key >> 32), c = uint32_t(key);
            out[a] -= w * x[c];
            out[c] -= w * x[a];
        }
    }
};

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// Conjugate gradients with the diagonal as preconditioner, from x = 0. L is singular
// (a gain common to a group of linked photographs is free); b lies in its range, and
// so do the iterates: each group's logarithms come out with mean 0.
std::vector<double> solve(const Normal& n) {
    const size_t count = n.b.size();
    std::vector<double> x(count, 0), r = n.b, z(count), p(count), q(count);
    auto precondition = [&] {
        for (size_t i = 0; i < count; ++i) z[i] = n.diagonal[i] > 0 ? r[i] / n.diagonal[i] : 0;
    };
    precondition();
    p = z;
    double rz = dot(r, z);
    const double stop = 1e-24 * std::max(1.0, dot(n.b, n.b));
    for (size_t it = 0; it < 10 * count + 100 && dot(r, r) > stop; ++it) {
        n.multiply(p, q);
        const double pq = dot(p, q);
        if (!(pq > 0)) break;
        const double alpha = rz / pq;
        for (size_t i = 0; i < count; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
        }
        precondition();
        const double next = dot(r, z);
        for (size_t i = 0; i < count; ++i) p[i] = z[i] + (next / rz) * p[i];
        rz = next;
    }
    return x;
}

// The cut for outliers after a fit: three robust deviations (1.4826 times the median
// of the vertices' spreads), at least kLeastCut.
double outlierCut(const ByVertex& groups, const std::vector<double>& x, uint32_t vertexCount) {
    std::vector<double> spreads;
    for (uint32_t i = 0; i < vertexCount; ++i)
        if (groups.count(i) >= 2) spreads.push_back(groups.spread(i, x));
    if (spreads.empty()) return kLeastCut;
    std::nth_element(spreads.begin(), spreads.begin() + long(spreads.size() / 2), spreads.end());
    return std::max(kLeastCut, 3 * 1.4826 * spreads[spreads.size() / 2]);
}

// Which photographs have usable samples, in camera order.
std::vector<uint32_t> usablePhotos(const ByVertex& groups, const std::vector<unsigned>& cameras) {
    std::vector<bool> used(cameras.size(), false);
    for (uint32_t p : groups.photo) used[p] = true;
    std::vector<uint32_t> out;
    for (uint32_t p = 0; p < cameras.size(); ++p)
        if (used[p]) out.push_back(p);
    std::stable_sort(out.begin(), out.end(),
                     [&](uint32_t a, uint32_t b) { return cameras[a] < cameras[b]; });
    return out;
}

Normal buildNormal(const ByVertex& groups, const std::vector<uint32_t>& usable,
                   const std::vector<double>& x, double cut, uint32_t vertexCount) {
    Normal n(x.size());
    for (uint32_t i = 0; i < vertexCount; ++i)
        if (groups.count(i) >= 2 && groups.spread(i, x) <= cut)
            n.addVertex(&groups.photo[groups.start[i]], &groups.value[groups.start[i]],
                        groups.count(i));
    for (size_t k = 0; k + 1 < usable.size(); ++k) n.link(usable[k], usable[k + 1], kSequenceLink);
    return n;
}

}  // namespace

std::vector<float> estimateGains(const std::vector<ColourSample>& samples,
                                 const std::vector<unsigned>& cameras, uint32_t vertexCount) {
    std::vector<float> gains(cameras.size(), 1.0f);
    const ByVertex groups(samples, vertexCount);
    const std::vector<uint32_t> usable = usablePhotos(groups, cameras);
    if (usable.size() < 2) return gains;
    std::vector<double> x(cameras.size(), 0.0);
    double cut = HUGE_VAL;
    for (int pass = 0; pass < kPasses; ++pass) {
        x = solve(buildNormal(groups, usable, x, cut, vertexCount));
        cut = outlierCut(groups, x, vertexCount);
    }
    double sum = 0;
    for (uint32_t p : usable) sum += std::exp(x[p]);
    for (uint32_t p : usable) gains[p] = float(std::exp(x[p]) * double(usable.size()) / sum);
    return gains;
}
