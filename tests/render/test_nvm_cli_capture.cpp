// A real reconstruction (two photographs, COLMAP's NVM) drawn by velmo-cli: with camera 0
// active, the camera view shows its photograph pixel for pixel with a mark on every
// measured feature, and the perspective view from the camera's viewpoint puts the
// sparse points where the photograph saw them.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "nvm/ImageLoad.h"
#include "nvm/NvmData.h"

namespace {

namespace fs = std::filesystem;

// The photographs are 751 x 563; a canvas of the same size shows them one to one.
constexpr int kW = 751, kH = 563;

const fs::path kData = fs::path(VELMO_TEST_DATA) / "nvm" / "colmap-leuven";

fs::path outputDir() {
    const fs::path dir = fs::path(VELMO_BINARY_DIR) / "render-test-output" / "nvm-cli";
    fs::create_directories(dir);
    return dir;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs velmo-cli with the commands; the picture's pixels, or a failure.
std::vector<uint8_t> capture(const std::string& name, const std::vector<std::string>& commands) {
    const fs::path shot = outputDir() / (name + ".png");
    fs::remove(shot);
    std::string line = std::string(VELMO_BINARY_DIR) + "/app/velmo-cli --size " +
                       std::to_string(kW) + "x" + std::to_string(kH);
    for (const std::string& c : commands) line += " -c '" + c + "'";
    line += " -c 'camera capture " + shot.string() + "'";
    const fs::path err = outputDir() / (name + ".err");
    const int status = std::system((line + " >/dev/null 2>" + err.string()).c_str());
    EXPECT_EQ(status, 0) << readText(err);
    std::vector<uint8_t> rgba;
    unsigned w = 0, h = 0;
    EXPECT_EQ(lodepng::decode(rgba, w, h, shot.string()), 0u) << readText(err);
    EXPECT_EQ(w, static_cast<unsigned>(kW));
    EXPECT_EQ(h, static_cast<unsigned>(kH));
    return rgba;
}

const uint8_t* pixel(const std::vector<uint8_t>& rgba, int c, int r) {
    return &rgba[(static_cast<size_t>(r) * kW + static_cast<size_t>(c)) * 4];
}

bool isMark(const uint8_t* p) {
    const bool blue = p[0] == 0 && p[1] == 0 && p[2] == 255;
    const bool magenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
    const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0;
    const bool green = p[0] == 0 && p[1] == 255 && p[2] == 0;
    return blue || magenta || red || green;
}

// Whether some pixel within r of (c, row) satisfies the test.
template <class Test>
bool anyNear(const std::vector<uint8_t>& rgba, int c, int row, int r, Test test) {
    for (int y = std::max(0, row - r); y <= std::min(kH - 1, row + r); ++y) {
        for (int x = std::max(0, c - r); x <= std::min(kW - 1, c + r); ++x) {
            if (test(pixel(rgba, x, y))) return true;
        }
    }
    return false;
}

struct Reconstruction {
    NvmData nvm{nullptr, nullptr};
    Reconstruction() {
        EXPECT_TRUE(loadNvm(nvm, (kData / "leuven.nvm").string().c_str(), 0)) << lastError();
    }
    // Pixel positions of camera i's measurements.
    std::vector<std::pair<float, float>> measured(unsigned i) const {
        std::vector<std::pair<float, float>> out;
        const NvmCamera& camera = nvm.cameras[i];
        for (unsigned k = 0; k < camera.projCount; ++k) {
            const NvmMeasurement& m = nvm.measurements[nvm.camProjs[camera.projFirst + k]];
            out.emplace_back(m.x, m.y);
        }
        return out;
    }
};

const std::string kLoad = "model load from " + (kData / "leuven.nvm").string();

TEST(NvmCliCapture, CameraViewShowsThePhotographWithEveryMeasuredFeature) {
    const Reconstruction rec;
    ASSERT_EQ(rec.nvm.cameras.size(), 2u);
    const std::vector<uint8_t> shot =
        capture("camera-view", {kLoad, "model 0 nvm camera 0 set-active",
                                "model 0 nvm show planar-points", "view switch nvmcam"});
    // Every feature carries a '+' centred on its measured pixel.
    const auto features = rec.measured(0);
    ASSERT_GT(features.size(), 250u);
    int marked = 0;
    for (const auto& [x, y] : features) {
        const int c = static_cast<int>(std::lround(x)), r = static_cast<int>(std::lround(y));
        marked += anyNear(shot, c, r, 1, isMark) ? 1 : 0;
    }
    EXPECT_EQ(marked, static_cast<int>(features.size()));

    // Everywhere else the photograph itself, pixel for pixel (nearest texels, 1:1).
    TextureInfo info;
    std::unique_ptr<uint8_t, decltype(&std::free)> photo(
        loadJpegImage((kData / rec.nvm.cameras[0].fileName).string().c_str(), info, false),
        &std::free);
    ASSERT_TRUE(photo);
    long compared = 0, differing = 0;
    for (int r = 0; r < kH; ++r) {
        for (int c = 0; c < kW; ++c) {
            const uint8_t* p = pixel(shot, c, r);
            if (isMark(p)) continue;
            const uint8_t* q =
                photo.get() + (static_cast<size_t>(r) * kW + static_cast<size_t>(c)) * 4;
            ++compared;
            differing += (std::abs(p[0] - q[0]) > 2 || std::abs(p[1] - q[1]) > 2 ||
                          std::abs(p[2] - q[2]) > 2)
                             ? 1
                             : 0;
        }
    }
    EXPECT_GT(compared, kW * kH / 2);
    EXPECT_LT(differing, compared / 1000) << differing << " of " << compared;
}

TEST(NvmCliCapture, SparsePointsSeenFromTheCameraFallOnTheirMeasurements) {
    const Reconstruction rec;
    // Camera 0 looks along +z with y down; from its viewpoint the perspective view (y up,
    // no roll) shows the photograph turned half round. Its 60 degree vertical field
    // against the camera's 2 atan(281.5 / f) scales offsets from the centre by
    // 281.5 / (f tan 30 degrees) on a canvas of the photograph's size.
    const std::vector<uint8_t> shot = capture(
        "from-camera", {kLoad, "model 0 nvm camera 0 set-active see", "model 0 nvm hide all"});
    const double s = 281.5 / (rec.nvm.cameras[0].focal * std::tan(3.14159265358979 / 6));
    const auto notBlack = [](const uint8_t* p) { return p[0] != 0 || p[1] != 0 || p[2] != 0; };
    int found = 0, upright = 0;
    const auto features = rec.measured(0);
    for (const auto& [x, y] : features) {
        const int c = static_cast<int>(std::lround(kW / 2.0 - (x - kW / 2.0) * s));
        const int r = static_cast<int>(std::lround(kH / 2.0 - (y - kH / 2.0) * s));
        found += anyNear(shot, c, r, 2, notBlack) ? 1 : 0;
        // The same positions without the half turn mostly miss.
        const int uc = static_cast<int>(std::lround(kW / 2.0 + (x - kW / 2.0) * s));
        const int ur = static_cast<int>(std::lround(kH / 2.0 + (y - kH / 2.0) * s));
        upright += anyNear(shot, uc, ur, 2, notBlack) ? 1 : 0;
    }
    EXPECT_GT(found, static_cast<int>(features.size() * 95 / 100))
        << found << " of " << features.size();
    EXPECT_LT(upright, static_cast<int>(features.size() / 4));
}

TEST(NvmCliCapture, MatchStepPutsTheMarkerOnItsFeature) {
    // `show next-match` moves the marker onto the 3-D point of the highlighted
    // measurement; the camera view projects it through the camera (f, R, C) and must
    // land within a few pixels of where the feature was measured (magenta).
    const std::vector<uint8_t> shot = capture(
        "next-match", {kLoad, "model 0 nvm camera 0 set-active", "model 0 nvm show planar-points",
                       "model 0 nvm show next-match", "view switch nvmcam"});
    double gx = 0, gy = 0, mx = 0, my = 0;
    int greens = 0, magentas = 0;
    for (int r = 0; r < kH; ++r) {
        for (int c = 0; c < kW; ++c) {
            const uint8_t* p = pixel(shot, c, r);
            if (p[0] == 0 && p[1] == 255 && p[2] == 0) gx += c, gy += r, ++greens;
            if (p[0] == 255 && p[1] == 0 && p[2] == 255) mx += c, my += r, ++magentas;
        }
    }
    ASSERT_GT(greens, 10);
    ASSERT_GT(magentas, 10);
    EXPECT_NEAR(gx / greens, mx / magentas, 3.0);
    EXPECT_NEAR(gy / greens, my / magentas, 3.0);
}

}  // namespace
