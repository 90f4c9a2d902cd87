/*
 * Reads and builds the demo scene: an OFF mesh reader, camera poses placed along the cave, and a
 * software rasteriser that keeps each pixel's nearest depth and face. placeDemoCameras treats the
 * vertices as consecutive rings of ringSize vertices and aims three cameras per station from the
 * ring centres. lookAlong turns each aim into a quaternion rounded as a 12-digit text would round
 * it, and rotationFromQuaternion fills the rotation that every projection uses.
 * PhotoRaster::render must run before the depth and face buffers or shade are read. shade uses the
 * same pose to rebuild each pixel's world point and colour it with rockColour.
 */
#include "DemoScene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "RockColour.h"

namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec unit(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

Vec vertexAt(const DemoMesh& mesh, size_t i) {
    return {mesh.xyz[3 * i], mesh.xyz[3 * i + 1], mesh.xyz[3 * i + 2]};
}

// Averages ring number ring, which is vertices ring·ringSize up to ring·ringSize+ringSize−1. With
// ringSize 16, ring 3 averages vertices 48 to 63.
Vec ringCentre(const DemoMesh& mesh, unsigned ringSize, long ring) {
    Vec sum{0, 0, 0};
    for (unsigned j = 0; j < ringSize; ++j) sum = sum + vertexAt(mesh, size_t(ring) * ringSize + j);
    return (1.0 / ringSize) * sum;
}

// Quaternion (w, x, y, z) of a proper rotation matrix.
void quaternionFromRows(const Vec rows[3], double q[4]) {
    const double m[3][3] = {{rows[0].x, rows[0].y, rows[0].z},
                            {rows[1].x, rows[1].y, rows[1].z},
                            {rows[2].x, rows[2].y, rows[2].z}};
    // When the trace is positive, w is solved from it. Otherwise the largest diagonal entry i
    // picks the component solved first, which keeps s well away from zero. For the identity the
    // trace is 3, s=4 and q=(1,0,0,0).
    double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        double s = 2 * std::sqrt(trace + 1);
        q[0] = s / 4;
        q[1] = (m[2][1] - m[1][2]) / s;
        q[2] = (m[0][2] - m[2][0]) / s;
        q[3] = (m[1][0] - m[0][1]) / s;
        return;
    }
    int i = (m[1][1] > m[0][0]) ? 1 : 0;
    if (m[2][2] > m[i][i]) i = 2;
    // j and k are the two axes after i in cyclic order, so the off-diagonal pairs keep their signs
    // for every choice of i.
    int j = (i + 1) % 3, k = (i + 2) % 3;
    double s = 2 * std::sqrt(1 + m[i][i] - m[j][j] - m[k][k]);
    q[0] = (m[k][j] - m[j][k]) / s;
    q[1 + i] = s / 4;
    q[1 + j] = (m[j][i] + m[i][j]) / s;
    q[1 + k] = (m[k][i] + m[i][k]) / s;
}

// Keeps only what a 12-digit decimal text keeps, so that the pose used here is the one
// the NVM file holds.
double asWritten(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", v);
    return std::strtod(text, nullptr);
}

// The rows are the camera's right, down and forward axes in world terms: right = forward × up, and
// down = forward × right. Forward (0,0,1) gives right (−1,0,0) and down (0,−1,0), so image y grows
// toward world −y.
PinholePose lookAlong(Vec centre, Vec forward, double focal, unsigned width, unsigned height) {
    const Vec up{0, 1, 0};
    Vec rows[3];
    rows[2] = unit(forward);
    rows[0] = unit(cross(rows[2], up));
    rows[1] = cross(rows[2], rows[0]);
    PinholePose pose{};
    double q[4] = {0, 0, 0, 0};
    quaternionFromRows(rows, q);
    for (int i = 0; i < 4; ++i) pose.quaternion[i] = asWritten(q[i]);
    pose.centre[0] = asWritten(centre.x);
    pose.centre[1] = asWritten(centre.y);
    pose.centre[2] = asWritten(centre.z);
    pose.focal = focal;
    pose.width = width;
    pose.height = height;
    // The rotation is rebuilt from the rounded quaternion and centre rather than kept from rows,
    // so the projections here match the pose written out.
    rotationFromQuaternion(pose);
    return pose;
}

}  // namespace

// Reads the header counts, ignoring the edge count, then nv positions, then nf faces. COFF adds an
// RGB triple per vertex, each value cast to a byte; plain OFF leaves every channel at 128. A face
// whose count is not 3 stops the face loop. Any short read leaves the stream failed and is
// reported as truncated.
bool readDemoOff(const std::string& path, DemoMesh& mesh, std::string& error) {
    std::ifstream in(path);
    std::string magic;
    size_t nv = 0, nf = 0, ne = 0;
    if (!(in >> magic >> nv >> nf >> ne) || (magic != "OFF" && magic != "COFF")) {
        error = path + ": not an OFF file";
        return false;
    }
    mesh.xyz.resize(3 * nv);
    mesh.rgb.assign(3 * nv, 128);
    for (size_t i = 0; i < nv; ++i) {
        in >> mesh.xyz[3 * i] >> mesh.xyz[3 * i + 1] >> mesh.xyz[3 * i + 2];
        for (int c = 0; magic == "COFF" && c < 3; ++c) {
            int value = 0;
            in >> value;
            mesh.rgb[3 * i + size_t(c)] = uint8_t(value);
        }
    }
    mesh.corners.resize(3 * nf);
    for (size_t f = 0; f < nf; ++f) {
        int n = 0;
        in >> n >> mesh.corners[3 * f] >> mesh.corners[3 * f + 1] >> mesh.corners[3 * f + 2];
        if (n != 3) break;
    }
    if (!in) {
        error = path + ": truncated or not all triangles";
        return false;
    }
    // Corner indices are checked only after everything has been read, because later code indexes
    // the vertex arrays with them directly.
    for (uint32_t c : mesh.corners)
        if (c >= nv) {
            error = path + ": corner index out of range";
            return false;
        }
    return true;
}

// Expects a unit quaternion: (1,0,0,0) gives the identity, and (0,0,1,0) turns x to −x and z to
// −z.
void rotationFromQuaternion(PinholePose& pose) {
    const double w = pose.quaternion[0], x = pose.quaternion[1], y = pose.quaternion[2],
                 z = pose.quaternion[3];
    double(&r)[3][3] = pose.rotation;
    r[0][0] = 1 - 2 * y * y - 2 * z * z;
    r[0][1] = 2 * x * y - 2 * z * w;
    r[0][2] = 2 * x * z + 2 * y * w;
    r[1][0] = 2 * x * y + 2 * z * w;
    r[1][1] = 1 - 2 * x * x - 2 * z * z;
    r[1][2] = 2 * y * z - 2 * x * w;
    r[2][0] = 2 * x * z - 2 * y * w;
    r[2][1] = 2 * y * z + 2 * x * w;
    r[2][2] = 1 - 2 * x * x - 2 * y * y;
}

// Subtracts the centre and then applies the rotation rows, so out[2] is the distance along the
// camera's forward axis.
void toCamera(const PinholePose& pose, const double p[3], double out[3]) {
    const double d[3] = {p[0] - pose.centre[0], p[1] - pose.centre[1], p[2] - pose.centre[2]};
    for (int i = 0; i < 3; ++i)
        out[i] =
            pose.rotation[i][0] * d[0] + pose.rotation[i][1] * d[1] + pose.rotation[i][2] * d[2];
}

// Needs at least 5 rings so that rings k−2 and k+2 exist. Station s uses ring
// (s+0.5)·rings/stations, clamped to between 2 and rings−3, so 40 rings and 4 stations give rings
// 5, 15, 25 and 35. The heading is the horizontal direction from ring k−2 to ring k+2.
std::vector<PinholePose> placeDemoCameras(const DemoMesh& mesh, unsigned ringSize,
                                          unsigned stations, double focal, unsigned width,
                                          unsigned height) {
    std::vector<PinholePose> poses;
    const long rings = long(mesh.vertexCount() / ringSize);
    if (rings < 5) return poses;
    const double deg = M_PI / 180;
    for (unsigned s = 0; s < stations; ++s) {
        long k = std::clamp(long((s + 0.5) * double(rings) / stations), 2L, rings - 3);
        Vec centre = ringCentre(mesh, ringSize, k);
        Vec along = ringCentre(mesh, ringSize, k + 2) - ringCentre(mesh, ringSize, k - 2);
        Vec heading = unit({along.x, 0, along.z});
        Vec side = unit(cross({0, 1, 0}, heading));
        auto view = [&](double yaw, double pitch) {
            Vec flat = std::cos(yaw) * heading + std::sin(yaw) * side;
            Vec dir = std::cos(pitch) * flat + std::sin(pitch) * Vec{0, 1, 0};
            poses.push_back(lookAlong(centre, dir, focal, width, height));
        };
        // Two views turned 75° to either side, one pitched down 12° and one up 10°, and one
        // straight ahead tilted up or down 20° by station parity.
        view(75 * deg, -12 * deg);
        view(-75 * deg, 10 * deg);
        view(0, (s % 2 ? -20 : 20) * deg);
    }
    return poses;
}

// Resets every depth and face to −1 (no surface), projects each vertex once, then scans each
// triangle's pixel bounding box. A pixel's depth is where its ray ((x−cx)/f, (y−cy)/f, 1) meets
// the triangle's plane, nA/(n·ray), and the nearest positive depth wins.
void PhotoRaster::render(const DemoMesh& mesh, const PinholePose& pose) {
    width_ = pose.width;
    height_ = pose.height;
    depth_.assign(size_t(width_) * height_, -1.0f);
    face_.assign(size_t(width_) * height_, -1);
    std::vector<Vec> cam(mesh.vertexCount());
    for (size_t i = 0; i < cam.size(); ++i) toCamera(pose, &mesh.xyz[3 * i], &cam[i].x);
    const double cx = width_ / 2.0, cy = height_ / 2.0, f = pose.focal;
    for (size_t t = 0; t < mesh.faceCount(); ++t) {
        const Vec a = cam[mesh.corners[3 * t]], b = cam[mesh.corners[3 * t + 1]],
                  c = cam[mesh.corners[3 * t + 2]];
        // A triangle with any corner nearer than 0.05 is skipped whole rather than clipped.
        if (a.z < 0.05 || b.z < 0.05 || c.z < 0.05) continue;
        const double pu[3] = {a.x / a.z * f + cx, b.x / b.z * f + cx, c.x / c.z * f + cx};
        const double pv[3] = {a.y / a.z * f + cy, b.y / b.z * f + cy, c.y / c.z * f + cy};
        const double area = (pu[1] - pu[0]) * (pv[2] - pv[0]) - (pu[2] - pu[0]) * (pv[1] - pv[0]);
        if (area == 0) continue;
        // sign flips the edge tests for clockwise triangles so that either winding covers its
        // inside.
        const double sign = area > 0 ? 1 : -1;
        const Vec n = cross(b - a, c - a);
        const double nA = dot(n, a);
        // Pixel centres sit at whole coordinates, matching the rounding in DemoAccuracy, and the
        // box is clamped to the image.
        int x0 = std::max(0, int(std::ceil(std::min({pu[0], pu[1], pu[2]}))));
        int x1 = std::min(int(width_) - 1, int(std::floor(std::max({pu[0], pu[1], pu[2]}))));
        int y0 = std::max(0, int(std::ceil(std::min({pv[0], pv[1], pv[2]}))));
        int y1 = std::min(int(height_) - 1, int(std::floor(std::max({pv[0], pv[1], pv[2]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                auto edge = [&](int i, int j) {
                    return sign * ((pu[j] - pu[i]) * (y - pv[i]) - (pv[j] - pv[i]) * (x - pu[i]));
                };
                // Pixels exactly on an edge pass, so two triangles sharing an edge can both write
                // to them. The nearer depth wins, and an equal depth keeps the first triangle.
                if (edge(0, 1) < 0 || edge(1, 2) < 0 || edge(2, 0) < 0) continue;
                const Vec ray{(x - cx) / f, (y - cy) / f, 1};
                const double depth = nA / dot(n, ray);
                float& stored = depth_[size_t(y) * width_ + size_t(x)];
                if (depth > 0 && (stored < 0 || depth < stored)) {
                    stored = float(depth);
                    face_[size_t(y) * width_ + size_t(x)] = int32_t(t);
                }
            }
    }
}

// Pixels with no surface stay black. The pixel direction is scaled by its depth, and the
// transposed rotation (r[k][i]) maps it back to world space, undoing toCamera.
std::vector<uint8_t> PhotoRaster::shade(const PinholePose& pose) const {
    std::vector<uint8_t> rgb(size_t(width_) * height_ * 3, 0);
    const double cx = width_ / 2.0, cy = height_ / 2.0, f = pose.focal;
    const auto& r = pose.rotation;
    for (unsigned y = 0; y < height_; ++y)
        for (unsigned x = 0; x < width_; ++x) {
            float d = depth(x, y);
            if (d < 0) continue;
            const double ray[3] = {(x - cx) / f * d, (y - cy) / f * d, d};
            double p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = pose.centre[i] + r[0][i] * ray[0] + r[1][i] * ray[1] + r[2][i] * ray[2];
            RockRgb c = rockColour(p[0], p[1], p[2]);
            uint8_t* out = &rgb[(size_t(y) * width_ + x) * 3];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    return rgb;
}
