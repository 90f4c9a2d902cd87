#include "model/PassageWalls.h"

#include <cmath>

namespace {

struct Vec {
    float x, y, z;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Legs shorter than this in plan (metres) are pitches: they give no direction across.
constexpr float kLevelEpsilon = 1e-4f;
const Vec kUp{0, 1, 0};
// Before any leg gives one, a passage's left-right axis runs east (model +z).
const Vec kFirstRight{0, 0, 1};

Vec station(const CrossSection& s) { return {s.x, s.y, s.z}; }

// The level unit vector to the right of a leg (the leg crossed with up), or zero for a
// pitch.
Vec rightOfLeg(const CrossSection& from, const CrossSection& to) {
    const Vec leg = station(to) - station(from);
    const Vec right{-leg.z, 0, leg.x};
    const float n = length(right);
    return n < kLevelEpsilon ? Vec{0, 0, 0} : right * (1.0f / n);
}

// Corners of a section: left-up, right-up, right-down, left-down.
struct Frame {
    Vec corner[4];
    Vec right;
};

Frame frameOf(const CrossSection& s, Vec right) {
    const Vec p = station(s);
    const Vec l = right * -s.left, r = right * s.right, u = kUp * s.up, d = kUp * -s.down;
    return {{p + l + u, p + r + u, p + r + d, p + l + d}, right};
}

void addTriangle(std::vector<WallVertex>& out, Vec a, Vec b, Vec c, Vec normal) {
    for (const Vec& v : {a, b, c}) out.push_back({v.x, v.y, v.z, normal.x, normal.y, normal.z});
}

// Two triangles, or none for a side with no width or height. A triangle of no area
// beside one with some (the quadrilateral narrows to a point) takes its partner's
// normal, so that the mesh stays a list of quadrilaterals.
void addQuad(std::vector<WallVertex>& out, Vec a, Vec b, Vec c, Vec d) {
    Vec n1 = cross(b - a, c - a), n2 = cross(c - a, d - a);
    const float l1 = length(n1), l2 = length(n2);
    constexpr float kNoArea = 1e-12f;
    if (!(l1 > kNoArea) && !(l2 > kNoArea)) return;
    n1 = l1 > kNoArea ? n1 * (1.0f / l1) : n2 * (1.0f / l2);
    n2 = l2 > kNoArea ? n2 * (1.0f / l2) : n1;
    addTriangle(out, a, b, c, n1);
    addTriangle(out, a, c, d, n2);
}

// Joins two neighbouring sections. Along a pitch the right-hand directions may point
// apart (the passage turns on the way down): the lower section's sides are then joined
// crosswise, or the tube would twist through itself.
void addJoint(std::vector<WallVertex>& out, const Frame& a, const Frame& b, bool pitch) {
    const float turn = a.right.x * b.right.x + a.right.z * b.right.z;
    static constexpr int kStraight[4] = {0, 1, 2, 3}, kCrossed[4] = {1, 0, 3, 2};
    const int* map = pitch && turn < 0 ? kCrossed : kStraight;
    for (int k = 0; k < 4; ++k) {
        const int next = (k + 1) % 4;
        addQuad(out, a.corner[k], a.corner[next], b.corner[map[next]], b.corner[map[k]]);
    }
}

// The end caps face out of the passage: the first one backwards.
void addCap(std::vector<WallVertex>& out, const Frame& f, bool first) {
    const Vec* c = f.corner;
    if (first) addQuad(out, c[3], c[2], c[1], c[0]);
    else addQuad(out, c[0], c[1], c[2], c[3]);
}

// The right-hand direction at section i of the passage [first, last].
Vec sectionRight(const CrossSection* s, size_t first, size_t last, size_t i, Vec previous) {
    Vec sum{0, 0, 0};
    if (i > first) sum = sum + rightOfLeg(s[i - 1], s[i]);
    if (i < last) sum = sum + rightOfLeg(s[i], s[i + 1]);
    const float n = length(sum);
    return n < kLevelEpsilon ? previous : sum * (1.0f / n);
}

void buildPassage(const CrossSection* s, size_t first, size_t last, std::vector<WallVertex>& out) {
    Frame previous = frameOf(s[first], sectionRight(s, first, last, first, kFirstRight));
    addCap(out, previous, true);
    for (size_t i = first + 1; i <= last; ++i) {
        const Frame here = frameOf(s[i], sectionRight(s, first, last, i, previous.right));
        const Vec plan = rightOfLeg(s[i - 1], s[i]);
        addJoint(out, previous, here, plan.x == 0 && plan.z == 0);
        previous = here;
    }
    addCap(out, previous, false);
}

}  // namespace

size_t passageTriangleCount(size_t count) { return count < 2 ? 0 : 8 * (count - 1) + 4; }

void buildPassageWalls(PassageWalls& walls) {
    walls.mesh.clear();
    const std::vector<CrossSection>& s = walls.sections;
    size_t triangles = 0, first = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!(s[i].flags & kSectionEndsPassage) && i + 1 < s.size()) continue;
        triangles += passageTriangleCount(i - first + 1);
        first = i + 1;
    }
    walls.mesh.reserve(3 * triangles);
    first = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!(s[i].flags & kSectionEndsPassage) && i + 1 < s.size()) continue;
        if (i > first) buildPassage(s.data(), first, i, walls.mesh);
        first = i + 1;
    }
}
