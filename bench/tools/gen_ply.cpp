// Writes a PLY point cloud the way scanners deliver them: positions, normals and colours
// per vertex (float x y z nx ny nz, uchar red green blue), in ASCII or binary.
// Usage: gen_ply OUT.ply VERTEX_COUNT ascii|binary
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Row {
    float p[3];
    float n[3];
    uint8_t c[3];
};

// A wavy surface with a little deterministic noise, so that numbers have varied digits.
Row makeRow(uint64_t i, uint32_t& seed) {
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    float u = static_cast<float>(i % 4096) * 0.01f;
    float v = static_cast<float>(i / 4096) * 0.01f;
    float h = std::sin(u) * std::cos(v) * 3.0f;
    Row r;
    r.p[0] = u + next() * 0.001f;
    r.p[1] = h + next() * 0.001f;
    r.p[2] = v + next() * 0.001f;
    float nx = -std::cos(u) * std::cos(v), nz = std::sin(u) * std::sin(v);
    float len = std::sqrt(nx * nx + 1.0f + nz * nz);
    r.n[0] = nx / len;
    r.n[1] = 1.0f / len;
    r.n[2] = nz / len;
    for (uint8_t& c : r.c) c = static_cast<uint8_t>(next() * 255.0f);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[3], "ascii") != 0 && std::strcmp(argv[3], "binary") != 0)) {
        std::fprintf(stderr, "usage: %s OUT.ply VERTEX_COUNT ascii|binary\n", argv[0]);
        return 2;
    }
    uint64_t count = std::strtoull(argv[2], nullptr, 10);
    bool ascii = std::strcmp(argv[3], "ascii") == 0;
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "ply\nformat %s 1.0\ncomment generated for benchmarks\nelement vertex %llu\n"
                 "property float x\nproperty float y\nproperty float z\nproperty float nx\n"
                 "property float ny\nproperty float nz\nproperty uchar red\nproperty uchar green\n"
                 "property uchar blue\nend_header\n",
                 ascii ? "ascii" : "binary_little_endian", static_cast<unsigned long long>(count));
    uint32_t seed = 12345;
    std::vector<char> block;
    for (uint64_t i = 0; i < count; ++i) {
        Row r = makeRow(i, seed);
        if (ascii) {
            std::fprintf(out, "%.6g %.6g %.6g %.5f %.5f %.5f %d %d %d\n", r.p[0], r.p[1], r.p[2],
                         r.n[0], r.n[1], r.n[2], r.c[0], r.c[1], r.c[2]);
        } else {
            // Little-endian hosts only, which is what the benchmarks run on.
            std::fwrite(r.p, 4, 3, out);
            std::fwrite(r.n, 4, 3, out);
            std::fwrite(r.c, 1, 3, out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
