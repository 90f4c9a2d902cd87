// Drawing at real-world coordinates: a mesh moved to a northing of 5,000 km and seen
// from the equally moved camera is the same picture as at the origin.
#include <cmath>
#include <cstdio>
#include <string>

#include "RenderTestSupport.h"
#include "support/ScratchDir.h"

namespace rendertest {
namespace {

// A rippled, coloured floor ahead of the camera (which looks along +x), fine enough that
// float steps of a quarter metre would tear it: 40 x 40 vertices over 8 x 6 m.
std::string floorOff(double north, double east) {
    constexpr int n = 40;
    std::string text =
        "COFF\n" + std::to_string(n * n) + " " + std::to_string(2 * (n - 1) * (n - 1)) + " 0\n";
    char line[160];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = 2.0 + 8.0 * i / (n - 1), z = -3.0 + 6.0 * j / (n - 1);
            const double y = -1.0 + 0.08 * std::sin(3 * x) * std::cos(2 * z);
            std::snprintf(line, sizeof line, "%.6f %.6f %.6f %d %d %d\n", north + x, y, east + z,
                          40 + 5 * i, 40 + 5 * j, 200 - 4 * i);
            text += line;
        }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j, b = a + 1, c = a + n, d = c + 1;
            std::snprintf(line, sizeof line, "3 %d %d %d\n3 %d %d %d\n", a, b, d, a, d, c);
            text += line;
        }
    return text;
}

int differingPixels(const Image& a, const Image& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4)
        n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] ||
             a.rgba[i + 2] != b.rgba[i + 2];
    return n;
}

class ShiftedScene : public RenderTest {
protected:
    Image drawFloor(const std::string& file, double north, double east, const char* name) {
        models.clear();
        models.push_back(std::make_unique<velModel>(&renderer()));
        EXPECT_TRUE(models.back()->loadFile(file.c_str(), false, nullptr)) << lastError();
        velRenderer& r = renderer();
        r.x = toStored(north + 0.0, r.origin.x);
        r.y = 0.25f;
        r.z = toStored(east + 0.5, r.origin.z);
        r.pitch = -0.3f;
        return draw(name);
    }

    ScratchDir dir;
};

TEST_F(ShiftedScene, AMeshAtUtmCoordinatesLooksAsItDoesAtTheOrigin) {
    constexpr double north = 5000000, east = 500000;
    const Image home = drawFloor(dir.write("home.off", floorOff(0, 0)), 0, 0, "home");
    ASSERT_GT(home.countNonBlack(), 640 * 480 / 4);

    renderer().origin = SceneOrigin{};
    const std::string far = dir.write("far.off", floorOff(north, east));
    const Image shifted = drawFloor(far, north, east, "shifted");
    EXPECT_EQ(renderer().origin.x, north);
    EXPECT_LE(differingPixels(home, shifted), 640 * 480 / 1000);

    // Stored as plain floats (as when no origin may be chosen) the floor breaks up.
    renderer().origin = SceneOrigin{};
    const SceneOriginFreeze freeze(renderer().origin, true);
    const Image rounded = drawFloor(far, north, east, "rounded");
    EXPECT_GT(differingPixels(home, rounded), 640 * 480 / 20);
}

}  // namespace
}  // namespace rendertest
