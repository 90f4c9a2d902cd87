// Georeferenced data after "Fit to models": velmo-cli loads the same models at the origin
// and at survey coordinates (tens to thousands of kilometres), fits them with --fit and
// captures the perspective, plan and profile views. Every picture must match the one at
// the origin, and the camera line in the status must name the real position.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

namespace {

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

struct Fitted {
    Picture views[3];    // perspective, plan, profile
    double camera[3]{};  // "Camera at X Y Z" of the last camera status line
    bool ran = false;
};

const char* const kViewNames[3] = {"perspective", "plan", "profile"};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A rippled, coloured passage floor 60 m long and 14 m wide (OFF: x north, z east),
// placed at (north, east).
std::string floorOff(double north, double east) {
    constexpr int along = 30, across = 8;
    std::ostringstream text;
    text << "COFF\n" << along * across << " " << 2 * (along - 1) * (across - 1) << " 0\n";
    char line[160];
    for (int i = 0; i < along; ++i)
        for (int j = 0; j < across; ++j) {
            const double x = 60.0 * i / (along - 1), z = 14.0 * j / (across - 1);
            const double y = 2.0 * std::sin(0.2 * x) + 0.5 * std::cos(0.7 * z);
            std::snprintf(line, sizeof line, "%.3f %.3f %.3f %d %d %d\n", north + x, y, east + z,
                          60 + 6 * i, 80 + 20 * j, 220 - 5 * i);
            text << line;
        }
    for (int i = 0; i + 1 < along; ++i)
        for (int j = 0; j + 1 < across; ++j) {
            const int a = i * across + j, b = a + 1, c = a + across, d = c + 1;
            text << "3 " << a << " " << b << " " << d << "\n3 " << a << " " << d << " " << c
                 << "\n";
        }
    return text.str();
}

// A survey whose first station is fixed at (east, north, 5 m up): `legs` legs of `tape`
// metres, heading `bearing` with a deterministic wiggle.
std::string surveySvx(double east, double north, int legs, double tape, double bearing) {
    std::ostringstream text;
    char line[128];
    std::snprintf(line, sizeof line, "*fix s0 %.2f %.2f 5\n", east, north);
    text << line << "*data normal from to tape compass clino\n";
    for (int i = 0; i < legs; ++i) {
        const double compass = std::fmod(bearing + 25.0 * std::sin(1.3 * i) + 360.0, 360.0);
        std::snprintf(line, sizeof line, "s%d s%d %.2f %.1f %.1f\n", i, i + 1,
                      tape * (0.8 + 0.2 * std::cos(0.7 * i)), compass, 8.0 * std::sin(0.9 * i));
        text << line;
    }
    return text.str();
}

// A Compass plot (northing, easting, elevation in feet) moved by whole feet: the
// movement and draw lines and the bounding box line; the rest keeps its text.
std::string shiftedPlot(const std::string& plt, double northFeet, double eastFeet) {
    std::istringstream in(plt);
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        double a[6] = {};
        int used = 0;
        char kind = line.empty() ? 0 : line[0];
        char text[128];
        if ((kind == 'M' || kind == 'D') &&
            std::sscanf(line.c_str(), "%*c %lf %lf %lf%n", &a[0], &a[1], &a[2], &used) == 3) {
            std::snprintf(text, sizeof text, "%c %.3f %.3f %.3f", kind, a[0] - northFeet,
                          a[1] - eastFeet, a[2]);
            line = text + line.substr(size_t(used));
        } else if (kind == 'Z' && std::sscanf(line.c_str(), "Z %lf %lf %lf %lf %lf %lf%n", &a[0],
                                              &a[1], &a[2], &a[3], &a[4], &a[5], &used) == 6) {
            std::snprintf(text, sizeof text, "Z %.3f %.3f %.3f %.3f %.3f %.3f", a[0] - northFeet,
                          a[1] - northFeet, a[2] - eastFeet, a[3] - eastFeet, a[4], a[5]);
            line = text + line.substr(size_t(used));
        }
        out << line << "\n";
    }
    return out.str();
}

// velmo-cli: load, --fit, capture the three views; the camera from the status lines.
Fitted fitAndCapture(const ScratchDir& dir, const std::string& name,
                     const std::vector<std::string>& files) {
    std::string args = "--size 320x240";
    for (const std::string& f : files) args += " -c 'model load from " + f + "'";
    args += " --fit";
    const char* switches[3] = {"caver", "plan", "profile"};
    for (int v = 0; v < 3; ++v)
        args += std::string(" -c 'view switch ") + switches[v] + "' -c 'camera capture " +
                dir.file(name + "-" + kViewNames[v] + ".png") + "'";
    const std::string err = dir.file(name + ".err");
    const std::string command = std::string(VELMO_BINARY_DIR) + "/app/velmo-cli " + args + " >" +
                                dir.file(name + ".out") + " 2>" + err;
    Fitted out;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << name << ": " << readText(err);
        return out;
    }
    for (int v = 0; v < 3; ++v) {
        Picture& p = out.views[v];
        const std::string path = dir.file(name + "-" + kViewNames[v] + ".png");
        if (lodepng::decode(p.rgba, p.width, p.height, path) != 0) ADD_FAILURE() << path;
    }
    const std::string log = readText(err);
    const size_t at = log.rfind("status: Camera at ");
    if (at == std::string::npos || std::sscanf(log.c_str() + at, "status: Camera at %lf %lf %lf",
                                               &out.camera[0], &out.camera[1], &out.camera[2]) != 3)
        ADD_FAILURE() << name << ": no camera status line in\n" << log;
    out.ran = true;
    return out;
}

int drawnPixels(const Picture& p) {
    int n = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        n += (p.rgba[i] | p.rgba[i + 1] | p.rgba[i + 2]) != 0 ? 1 : 0;
    return n;
}

int differingPixels(const Picture& a, const Picture& b) {
    if (a.rgba.size() != b.rgba.size()) return int(a.rgba.size() / 4);
    int n = 0;
    for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
        n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] ||
             a.rgba[i + 2] != b.rgba[i + 2];
    return n;
}

// Same pictures within a small share of the drawn pixels, and the camera moved by the
// offset of the data (x north, z east).
void expectSameFit(const Fitted& home, const Fitted& far, double north, double east,
                   const std::string& row) {
    ASSERT_TRUE(home.ran && far.ran) << row;
    for (int v = 0; v < 3; ++v) {
        const int drawn = drawnPixels(home.views[v]);
        // A long survey seen along its length in profile is a few pixels.
        EXPECT_GT(drawn, 30) << row << ", " << kViewNames[v] << " at the origin";
        EXPECT_LE(differingPixels(home.views[v], far.views[v]), drawn / 20 + 20)
            << row << ", " << kViewNames[v] << ": " << drawnPixels(far.views[v])
            << " pixels drawn against " << drawn << " at the origin";
    }
    EXPECT_NEAR(far.camera[0], home.camera[0] + north, 0.01) << row;
    EXPECT_NEAR(far.camera[1], home.camera[1], 0.01) << row;
    EXPECT_NEAR(far.camera[2], home.camera[2] + east, 0.01) << row;
}

class GeoreferencedFit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!survex_test::haveSurvex())
            GTEST_FAIL() << "Survex's cavern is needed (Debian package survex)";
    }

    // A mesh and a survey beside it at (east, north).
    std::vector<std::string> passageAt(const std::string& name, double east, double north) {
        const std::string svx = dir.write(name + ".svx", surveySvx(east - 4, north + 3, 12, 6, 20));
        const std::string survey = dir.file(name + ".3d");
        EXPECT_TRUE(survex_test::runCavern(svx, survey, 8));
        return {dir.write(name + ".off", floorOff(north, east)), survey};
    }

    ScratchDir dir;
};

TEST_F(GeoreferencedFit, MeshAndSurveyLookTheSameAtEveryOffset) {
    const Fitted home = fitAndCapture(dir, "origin", passageAt("origin", 0, 0));
    struct Row {
        const char* name;  // also the files' name
        double east, north;
    };
    const Row rows[] = {
        {"40km", 40123.25, 40321.5},
        {"500km", 500123.25, 499876.5},
        {"5000km", 500123.25, 5000321.5},
    };
    for (const Row& r : rows) {
        const Fitted far = fitAndCapture(dir, r.name, passageAt(r.name, r.east, r.north));
        expectSameFit(home, far, r.north, r.east, r.name);
    }
}

TEST_F(GeoreferencedFit, WideSurveyAt400Kilometres) {
    // 150 legs of about 100 m heading east: a survey some 15 km wide.
    auto survey = [&](const std::string& name, double east, double north) {
        const std::string svx = dir.write(name + ".svx", surveySvx(east, north, 150, 110, 90));
        const std::string out = dir.file(name + ".3d");
        EXPECT_TRUE(survex_test::runCavern(svx, out, 8));
        return out;
    };
    const Fitted home = fitAndCapture(dir, "wide-origin", {survey("wide-origin", 0, 0)});
    const Fitted far =
        fitAndCapture(dir, "wide-400km", {survey("wide-400km", 400000.5, 401234.25)});
    expectSameFit(home, far, 401234.25, 400000.5, "15 km survey at 400 km");
}

TEST_F(GeoreferencedFit, DowCaveOnTheBritishGrid) {
    // The real survey as Survex exported it (EPSG:7405, feet), and the same moved next
    // to the origin by whole feet.
    const std::string real = std::string(VELMO_TEST_DATA) + "/survex/dowprov/DowProv_cavern144.plt";
    constexpr double northFeet = 1556000, eastFeet = 1307000, foot = 0.3048;
    const std::string moved =
        dir.write("dowprov-origin.plt", shiftedPlot(readText(real), northFeet, eastFeet));
    const Fitted home = fitAndCapture(dir, "dowprov-origin", {moved});
    const Fitted grid = fitAndCapture(dir, "dowprov-grid", {real});
    expectSameFit(home, grid, northFeet * foot, eastFeet * foot, "Dow Cave, EPSG:7405");
}

}  // namespace
