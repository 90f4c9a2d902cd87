// Photographs the demo cave: gives the mesh written by make-demo its rock colouring,
// places cameras along the passage, renders each camera's photograph with the exact
// pinhole model, encodes it as a baseline JPEG (libjpeg-turbo encodes; the program's
// own decoder reads it back) and writes the reconstruction as an NVM file with the
// exact poses and the sparse points each photograph really sees.
//   velmo-demo-photos DIR [--stations N] [--size WxH] [--focal F] [--gain FIRST-LAST:G]...
// (--gain makes photographs FIRST to LAST G times as bright, as if exposed otherwise).
// reads DIR/cave.off and writes DIR/cave.off (recoloured), DIR/cave.nvm and
// DIR/photo-NN.jpg.
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "RockColour.h"

namespace {

constexpr unsigned kRingSize = 96;   // vertices per ring of the make-demo passage
constexpr unsigned kSparseStep = 7;  // every 7th vertex is a sparse point
constexpr int kJpegQuality = 95;

// Photographs first .. last come out `gain` times as bright (clipped at 255), as
// photographs taken with other exposures would.
struct Exposure {
    unsigned first, last;
    double gain;
};

struct Options {
    std::string dir;
    unsigned stations = 10;
    unsigned width = 1024, height = 768;
    double focal = 720;
    std::vector<Exposure> exposures;
};

bool parseExposure(const char* text, std::vector<Exposure>& out) {
    Exposure e{};
    if (std::sscanf(text, "%u-%u:%lf", &e.first, &e.last, &e.gain) != 3 || e.first > e.last ||
        !(e.gain > 0))
        return false;
    out.push_back(e);
    return true;
}

void applyExposure(const std::vector<Exposure>& exposures, unsigned photo,
                   std::vector<uint8_t>& rgb) {
    for (const Exposure& e : exposures) {
        if (photo < e.first || photo > e.last) continue;
        for (uint8_t& c : rgb) c = uint8_t(std::min(255.0, std::round(c * e.gain)));
    }
}

bool parseOptions(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.dir = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--stations")) o.stations = unsigned(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--focal")) o.focal = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--gain") && parseExposure(argv[i + 1], o.exposures))
            continue;
        else if (!std::strcmp(argv[i], "--size") &&
                 std::sscanf(argv[i + 1], "%ux%u", &o.width, &o.height) == 2)
            continue;
        else return false;
    }
    return o.stations > 0 && o.width >= 16 && o.height >= 16 && o.focal > 0;
}

void colourMesh(DemoMesh& mesh) {
    for (size_t i = 0; i < mesh.vertexCount(); ++i) {
        RockRgb c = rockColour(mesh.xyz[3 * i], mesh.xyz[3 * i + 1], mesh.xyz[3 * i + 2]);
        mesh.rgb[3 * i] = c.r;
        mesh.rgb[3 * i + 1] = c.g;
        mesh.rgb[3 * i + 2] = c.b;
    }
}

bool writeOff(const std::string& path, const DemoMesh& mesh) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "COFF\n%zu %zu 0\n", mesh.vertexCount(), mesh.faceCount());
    for (size_t i = 0; i < mesh.vertexCount(); ++i)
        std::fprintf(f, "%.3f %.3f %.3f %d %d %d\n", mesh.xyz[3 * i], mesh.xyz[3 * i + 1],
                     mesh.xyz[3 * i + 2], mesh.rgb[3 * i], mesh.rgb[3 * i + 1],
                     mesh.rgb[3 * i + 2]);
    for (size_t t = 0; t < mesh.faceCount(); ++t)
        std::fprintf(f, "3 %u %u %u\n", mesh.corners[3 * t], mesh.corners[3 * t + 1],
                     mesh.corners[3 * t + 2]);
    return std::fclose(f) == 0;
}

bool writeJpeg(const std::string& path, const std::vector<uint8_t>& rgb, unsigned w, unsigned h) {
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Flags 0: baseline sequential Huffman coding, the only kind the program reads.
    bool ok = tj && tjCompress2(tj, rgb.data(), int(w), 0, int(h), TJPF_RGB, &jpeg, &size,
                                TJSAMP_444, kJpegQuality, 0) == 0;
    if (ok) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ok = f && std::fwrite(jpeg, 1, size, f) == size;
        if (f) ok = std::fclose(f) == 0 && ok;
    }
    tjFree(jpeg);
    if (tj) tjDestroy(tj);
    return ok;
}

struct Measurement {
    unsigned camera;
    double x, y;
};

// Where sparse point p shows in a photograph: in front, inside the image and not
// behind other rock.
bool seenAt(const PhotoRaster& raster, const PinholePose& pose, const double p[3], double& u,
            double& v) {
    double c[3];
    toCamera(pose, p, c);
    if (c[2] < 0.05) return false;
    u = c[0] / c[2] * pose.focal + pose.width / 2.0;
    v = c[1] / c[2] * pose.focal + pose.height / 2.0;
    double x = std::round(u), y = std::round(v);
    if (x < 0 || y < 0 || x >= pose.width || y >= pose.height) return false;
    float surface = raster.depth(unsigned(x), unsigned(y));
    return surface > 0 && c[2] <= surface + 0.02;
}

void writeNvm(std::FILE* f, const DemoMesh& mesh, const std::vector<PinholePose>& poses,
              const std::vector<std::vector<Measurement>>& seen) {
    std::fprintf(f, "NVM_V3\n\n%zu\n", poses.size());
    for (size_t i = 0; i < poses.size(); ++i) {
        const PinholePose& p = poses[i];
        std::fprintf(f, "photo-%02zu.jpg %.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g 0 0\n", i,
                     p.focal, p.quaternion[0], p.quaternion[1], p.quaternion[2], p.quaternion[3],
                     p.centre[0], p.centre[1], p.centre[2]);
    }
    size_t points = 0;
    for (const auto& s : seen) points += s.size() >= 2;
    std::fprintf(f, "\n%zu\n", points);
    for (size_t k = 0; k < seen.size(); ++k) {
        if (seen[k].size() < 2) continue;
        size_t i = k * kSparseStep;
        std::fprintf(f, "%.3f %.3f %.3f %d %d %d %zu", mesh.xyz[3 * i], mesh.xyz[3 * i + 1],
                     mesh.xyz[3 * i + 2], mesh.rgb[3 * i], mesh.rgb[3 * i + 1], mesh.rgb[3 * i + 2],
                     seen[k].size());
        for (const Measurement& m : seen[k])
            std::fprintf(f, " %u %zu %.2f %.2f", m.camera, k, m.x, m.y);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "\n0\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: velmo-demo-photos DIR [--stations N] [--size WxH] [--focal F] "
                     "[--gain FIRST-LAST:G]...\n");
        return 2;
    }
    DemoMesh mesh;
    std::string error;
    if (!readDemoOff(o.dir + "/cave.off", mesh, error)) {
        std::fprintf(stderr, "velmo-demo-photos: %s\n", error.c_str());
        return 1;
    }
    colourMesh(mesh);
    if (!writeOff(o.dir + "/cave.off", mesh)) {
        std::fprintf(stderr, "velmo-demo-photos: cannot write %s/cave.off\n", o.dir.c_str());
        return 1;
    }
    std::vector<PinholePose> poses =
        placeDemoCameras(mesh, kRingSize, o.stations, o.focal, o.width, o.height);
    std::vector<std::vector<Measurement>> seen((mesh.vertexCount() + kSparseStep - 1) /
                                               kSparseStep);
    PhotoRaster raster;
    for (size_t c = 0; c < poses.size(); ++c) {
        raster.render(mesh, poses[c]);
        char name[64];
        std::snprintf(name, sizeof name, "/photo-%02zu.jpg", c);
        std::vector<uint8_t> photo = raster.shade(poses[c]);
        applyExposure(o.exposures, unsigned(c), photo);
        if (!writeJpeg(o.dir + name, photo, o.width, o.height)) {
            std::fprintf(stderr, "velmo-demo-photos: cannot write %s%s\n", o.dir.c_str(), name);
            return 1;
        }
        for (size_t k = 0; k < seen.size(); ++k) {
            double u, v;
            if (seenAt(raster, poses[c], &mesh.xyz[3 * k * kSparseStep], u, v))
                seen[k].push_back({unsigned(c), u, v});
        }
    }
    std::FILE* nvm = std::fopen((o.dir + "/cave.nvm").c_str(), "w");
    if (!nvm) {
        std::fprintf(stderr, "velmo-demo-photos: cannot write %s/cave.nvm\n", o.dir.c_str());
        return 1;
    }
    writeNvm(nvm, mesh, poses, seen);
    if (std::fclose(nvm) != 0) return 1;
    std::printf(
        "velmo-demo-photos: %zu photographs of %ux%u, rock colouring on %zu vertices in %s\n",
        poses.size(), o.width, o.height, mesh.vertexCount(), o.dir.c_str());
    return 0;
}
