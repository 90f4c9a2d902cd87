// Reconstructions written by other programs, with their photographs where they are
// public: loaded as a user loads them, their photographs found, and every camera's
// measured features where its points project. The check is the one a user can make with
// two commands: a feature of `diag measurements` (pixels from the top-left corner) less
// half the image size against `diag reproject` of its point (pixels from the centre).
// The files' radial distortion is ignored, so the median, not every feature, is close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nvm/NvmData.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

const std::string kData = VELMO_TEST_DATA "/nvm/";

struct Feature {
    double x, y, X, Y, Z;
};

// The rows of `diag measurements`: "%3d %4.0f %4.0f %3d %f %f %f".
std::vector<Feature> measuredFeatures(const std::string& out) {
    std::vector<Feature> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        Feature f{};
        int i = 0, seen = 0;
        if (std::sscanf(line.c_str(), "%d %lf %lf %d %lf %lf %lf", &i, &f.x, &f.y, &seen, &f.X,
                        &f.Y, &f.Z) == 7)
            rows.push_back(f);
    }
    return rows;
}

// The image size of `diag info`'s first line, "#%d: %s (%.0fx%.0f)".
bool infoSize(const std::string& out, double& w, double& h) {
    const size_t open = out.rfind('(', out.find("\r\nf = "));
    int width = 0, height = 0;  // as integers: "%lf" would read "0x0" as one hex number
    if (open == std::string::npos ||
        std::sscanf(out.c_str() + open, "(%dx%d)", &width, &height) != 2)
        return false;
    w = width;
    h = height;
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 1e9 : v[v.size() / 2];
}

class RealNvmFiles : public ::testing::Test {
protected:
    // Median distance over the camera's features.
    double medianError(int camera, double& w, double& h) {
        const std::string prefix = "model 0 nvm camera " + std::to_string(camera);
        EXPECT_TRUE(infoSize(f.run(prefix + " diag info"), w, h));
        const std::vector<Feature> features =
            measuredFeatures(f.run(prefix + " diag measurements"));
        std::vector<double> errors;
        for (size_t i = 0; i < features.size(); ++i) {
            const Feature& m = features[i];
            char text[200];
            std::snprintf(text, sizeof text, " diag reproject %.6f %.6f %.6f", m.X, m.Y, m.Z);
            double px = 0, py = 0;
            const std::string out = f.run(prefix + text);
            const size_t at = out.find("\r\n");
            if (at == std::string::npos || std::sscanf(out.c_str() + at, "%lf %lf", &px, &py) != 2)
                continue;
            errors.push_back(std::hypot(m.x - w / 2 - px, m.y - h / 2 - py));
        }
        EXPECT_GE(errors.size(), 20u);
        return median(errors);
    }
    void copyPhotographs(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(dir.path / to);
        for (const char* name : {"leuvenA.jpg", "leuvenB.jpg"})
            std::filesystem::copy_file(kData + from + "/" + name, dir.path / to / name);
    }
    ScratchDir dir;
    EngineFixture f;
};

// COLMAP 3.8: top-left measurements, photographs beside the file.
TEST_F(RealNvmFiles, ColmapFeaturesAreWhereTheirPointsProject) {
    f.run("model load from " + kData + "colmap-leuven/leuven.nvm");
    ASSERT_EQ(f.engine.models.size(), 1u);
    const NvmData& nvm = *f.engine.models[0]->nvm;
    EXPECT_FALSE(nvm.centreRelative);
    for (int c = 0; c < 2; ++c) {
        double w = 0, h = 0;
        EXPECT_LT(medianError(c, w, h), 2.0) << c;
        EXPECT_EQ(w, 751);  // from the frame header, nothing decoded yet
        EXPECT_EQ(h, 563);
    }
}

// The same run as COLMAP's workspace lays it out: photographs in images/.
TEST_F(RealNvmFiles, PhotographsInAnImagesFolderAreFound) {
    std::filesystem::copy_file(kData + "colmap-leuven/leuven.nvm", dir.path / "leuven.nvm");
    copyPhotographs("colmap-leuven", "images");
    f.run("model load from " + dir.file("leuven.nvm"));
    const NvmData& nvm = *f.engine.models[0]->nvm;
    for (const NvmCamera& c : nvm.cameras) EXPECT_EQ(c.photoPath, dir.file("images/" + c.fileName));
    double w = 0, h = 0;
    EXPECT_LT(medianError(1, w, h), 2.0);
    const std::string shown = f.run("model 0 nvm camera 1 set-active");
    EXPECT_EQ(f.renderer.cameraChanges, 1) << shown;
}

// VisualSFM: measurements relative to the image centre. Its photographs are not public;
// without them the measurements stay centre-relative (size 0 x 0 in `diag info`), and
// they still lie where their points project. This file's radial distortion is strong
// (0.12 to 0.17 in VisualSFM's units): undistorted, the medians are below 1.2 px; as the
// program reads them, 1.5 to 5.3 px, against half an image (about 1,000 px) for the
// wrong convention.
TEST_F(RealNvmFiles, VisualSfmFeaturesWithoutPhotographs) {
    f.run("model load from " + kData + "visualsfm/model.nvm");
    ASSERT_EQ(f.engine.models.size(), 1u);
    EXPECT_TRUE(f.engine.models[0]->nvm->centreRelative);
    for (int c : {0, 7, 21}) {
        double w = -1, h = -1;
        EXPECT_LT(medianError(c, w, h), 6.0) << c;
        EXPECT_EQ(w, 0);
    }
}

// The same file as VisualSFM on Windows names its photographs, with stand-ins of the
// photographs' size (1920 x 1080, SOI, frame header and EOI only) beside it: the size
// comes from the frame header at load and the measurements move to the top-left
// convention by half of it.
TEST_F(RealNvmFiles, VisualSfmFileWithWindowsPathsFindsItsPhotographs) {
    std::ifstream in(kData + "visualsfm/model.nvm", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = text.find("PIC_"); at != std::string::npos; at = text.find("PIC_", at + 30))
        text.insert(at, "D:\\sfm\\photos\\");
    const char header[] = {'\xFF', '\xD8', '\xFF', '\xC0', 0,    11, 8,      0x04,  0x38,
                           0x07,   '\x80', 3,      1,      0x11, 0,  '\xFF', '\xD9'};
    for (int i = 1; i <= 22; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PIC_%04d.JPG", i);
        dir.write(name, std::string(header, sizeof header));
    }
    f.run("model load from " + dir.write("model.nvm", text));
    ASSERT_EQ(f.engine.models.size(), 1u);
    const NvmData& nvm = *f.engine.models[0]->nvm;
    EXPECT_EQ(nvm.cameras[0].fileName, "D:\\sfm\\photos\\PIC_0001.JPG");
    EXPECT_EQ(nvm.cameras[0].photoPath, dir.file("PIC_0001.JPG"));
    for (int c : {0, 7, 21}) {
        double w = 0, h = 0;
        EXPECT_LT(medianError(c, w, h), 6.0) << c;
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
    }
}

}  // namespace
