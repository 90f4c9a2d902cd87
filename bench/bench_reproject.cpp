// Re-projection speed.
//
// BM_DepthMap: the depth map of a 2,000,000-triangle mesh (a bumpy 1000 x 1000 vertex
// wall filling the view) into a 4000 x 3000 map, against a plain scanline z-buffer
// floor (pixel centres inside the triangle, depth from the triangle's screen-space
// plane) over the same projected vertices. Both run in turn on every iteration (A B A
// B); the counters give each one's median and the ratio of the medians, and the bytes
// the depth map holds after the run (it must not grow per camera).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "model/velModel.h"
#include "nvm/Reproject.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kImageWidth = 4000, kImageHeight = 3000;

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A wall of n x n vertices about 5 m in front of a camera at the origin looking along
// +z, filling a 4000 x 3000 photograph with focal length 3000.
struct WallScene {
    velModel model{nullptr};
    ReprojectCamera camera;

    explicit WallScene(unsigned n)
    {
        model.resizeBuffers(n * n, 2 * (n - 1) * (n - 1));
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i) {
                VertexRecord& v = model.vertices[j * n + i];
                v.x = -3.5f + 7.0f * float(i) / float(n - 1);
                v.y = -2.6f + 5.2f * float(j) / float(n - 1);
                v.z = 5.0f + 0.3f * std::sin(3.1f * v.x) * std::cos(2.3f * v.y) + 0.05f * std::sin(40.0f * v.x);
                v.nz = -1;
            }
        uint32_t f = 0;
        for (unsigned j = 0; j + 1 < n; ++j)
            for (unsigned i = 0; i + 1 < n; ++i) {
                uint32_t a = j * n + i;
                model.faces[f++] = {a, a + 1, a + n};
                model.faces[f++] = {a + 1, a + n + 1, a + n};
            }
        model.flags |= Loaded | ShowFaces;
        camera.focal = 3000;
    }
};

// The floor: a textbook scanline z-buffer.
struct FloorZBuffer {
    unsigned w = 0, h = 0;
    std::vector<float> depth;
    std::vector<ScreenVertex> projected;

    void draw(ScreenVertex a, ScreenVertex b, ScreenVertex c)
    {
        if (b.v < a.v) std::swap(a, b);
        if (c.v < b.v) std::swap(b, c);
        if (b.v < a.v) std::swap(a, b);
        const float area = (b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v);
        if (area == 0) return;
        // Screen-space depth plane: z = a.z + dzdx (x - a.u) + dzdy (y - a.v).
        const float dzdx = ((b.z - a.z) * (c.v - a.v) - (c.z - a.z) * (b.v - a.v)) / area;
        const float dzdy = ((c.z - a.z) * (b.u - a.u) - (b.z - a.z) * (c.u - a.u)) / area;
        const int y0 = std::max(0, int(std::ceil(a.v))), y1 = std::min(int(h) - 1, int(std::floor(c.v)));
        for (int y = y0; y <= y1; ++y) {
            const float fy = float(y);
            const float xl = a.u + (c.u - a.u) * (fy - a.v) / (c.v - a.v);
            const float xs = fy < b.v ? a.u + (b.u - a.u) * (fy - a.v) / (b.v - a.v)
                                      : (c.v > b.v ? b.u + (c.u - b.u) * (fy - b.v) / (c.v - b.v) : b.u);
            const float lo = std::min(xl, xs), hi = std::max(xl, xs);
            const int x0 = std::max(0, int(std::ceil(lo))), x1 = std::min(int(w) - 1, int(std::floor(hi)));
            float* row = depth.data() + size_t(y) * w;
            const float zRow = a.z + dzdy * (fy - a.v) - dzdx * a.u;
            for (int x = x0; x <= x1; ++x) row[x] = std::min(row[x], zRow + dzdx * float(x));
        }
    }

    void run(const velModel& m, const ReprojectCamera& cam)
    {
        w = kImageWidth;
        h = kImageHeight;
        depth.assign(size_t(w) * h, kEmptyDepth);
        projected.resize(m.vertexCount);
        for (uint32_t i = 0; i < m.vertexCount; ++i)
            projected[i] = projectPoint(cam, float(w), float(h), m.vertices[i].x, m.vertices[i].y, m.vertices[i].z);
        for (uint32_t f = 0; f < m.faceCount; ++f) {
            const FaceRecord& t = m.faces[f];
            const ScreenVertex &a = projected[t.a], &b = projected[t.b], &c = projected[t.c];
            if (a.z > 0.1f && b.z > 0.1f && c.z > 0.1f) draw(a, b, c);
        }
    }
};

WallScene& wall()
{
    static WallScene scene(1001);
    return scene;
}

void BM_DepthMap(benchmark::State& state)
{
    WallScene& scene = wall();
    ReprojectionParams params;
    ReprojectWorkspace work;
    FloorZBuffer floor;
    std::vector<double> ours, plain;
    unsigned triangles = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        triangles = fillDepthMap(scene.model, scene.camera, kImageWidth, kImageHeight, params, 0, work);
        ours.push_back(seconds(t0));
        t0 = Clock::now();
        floor.run(scene.model, scene.camera);
        plain.push_back(seconds(t0));
        benchmark::DoNotOptimize(work.map.at(2000, 1500) + floor.depth[1500 * 4000 + 2000]);
    }
    state.counters["triangles"] = triangles;
    state.counters["ours_s"] = median(ours);
    state.counters["floor_s"] = median(plain);
    state.counters["ours/floor"] = median(ours) / median(plain);
    state.counters["map_MB"] = double(work.map.capacityBytes()) / 1e6;
}
BENCHMARK(BM_DepthMap)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
