// velmo-cli draws offscreen: `camera capture` writes a PNG of the --size given, showing
// what the commands before it loaded and set.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/SurvexDump.h"

namespace {

namespace fs = std::filesystem;

fs::path outputDir() {
    const fs::path dir = fs::path(VELMO_BINARY_DIR) / "render-test-output" / "cli";
    fs::create_directories(dir);
    return dir;
}

// Output goes to <name>.out and <name>.err: ctest may run the tests side by side.
int runCli(const std::string& name, const std::string& arguments) {
    const std::string command = std::string(VELMO_BINARY_DIR) + "/app/velmo-cli " + arguments +
                                " >" + (outputDir() / (name + ".out")).string() + " 2>" +
                                (outputDir() / (name + ".err")).string();
    return std::system(command.c_str());
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CliCapture, SizeOptionAndCurrentStateReachThePicture) {
    const fs::path off = outputDir() / "square.off";
    std::ofstream(off) << "OFF\n4 2 0\n-10 -1 -10\n10 -1 -10\n10 -1 10\n-10 -1 10\n"
                          "3 0 1 2\n3 0 2 3\n";
    const fs::path shot = outputDir() / "square.png";
    fs::remove(shot);
    ASSERT_EQ(
        runCli("square",
               "--size 200x100 -c 'model load color 0 0 250 255 from " + off.string() +
                   "' -c 'view switch plan' -c 'view zoom plan set-to 20' -c 'camera capture " +
                   shot.string() + "'"),
        0)
        << readText(outputDir() / "square.err");
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(rgba, w, h, shot.string()), 0u);
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 100u);
    // The square is 20 of the 40 units across and 20 of the 20 units down.
    int blue = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) blue += rgba[i + 2] == 250 ? 1 : 0;
    EXPECT_NEAR(blue, 100 * 100, 300);
}

TEST(CliCapture, DefaultSizeAndAFailedWriteSaySo) {
    const fs::path shot = outputDir() / "default.png";
    fs::remove(shot);
    // The failed capture makes the run fail (exit status 1, as system() reports it).
    ASSERT_EQ(runCli("default", "-c 'camera capture " + shot.string() +
                                    "' -c 'camera capture /nonexistent-velmo-folder/x.png'"),
              1 << 8);
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(rgba, w, h, shot.string()), 0u);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_NE(readText(outputDir() / "default.out").find("Cannot save screenshot"),
              std::string::npos);
    EXPECT_NE(readText(outputDir() / "default.err").find("Unable to save screenshot: "),
              std::string::npos);
}

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Picture readPng(const fs::path& path) {
    Picture p;
    EXPECT_EQ(lodepng::decode(p.rgba, p.width, p.height, path.string()), 0u) << path;
    return p;
}

// Pixels of station names (white text and its smoothed grey edges) and of splays
// (magenta at half brightness).
int namePixels(const Picture& p) {
    int n = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        n += p.rgba[i] == p.rgba[i + 1] && p.rgba[i + 1] == p.rgba[i + 2] && p.rgba[i] >= 96;
    return n;
}
int splayPixels(const Picture& p) {
    int n = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        n += p.rgba[i] == 127 && p.rgba[i + 1] == 0 && p.rgba[i + 2] == 127;
    return n;
}

TEST(CliCapture, TheDowCaveSurveyWithAndWithoutNamesAndSplaysAndFromItsProject) {
    ASSERT_TRUE(survex_test::haveSurvex()) << "Survex's cavern is needed (package survex)";
    const fs::path dir = outputDir();
    const fs::path survey = dir / "dowprov.3d";
    ASSERT_TRUE(survex_test::runCavern(
        std::string(VELMO_TEST_DATA) + "/survex/dowprov/svx/DowProv.svx", survey.string(), 8));
    const fs::path project = dir / "dowprov-project.txt";
    for (const char* shot :
         {"dow-plain.png", "dow-names.png", "dow-no-splays.png", "dow-replay.png"})
        fs::remove(dir / shot);
    // Over Dow Cave itself, in the survey's own grid coordinates.
    const std::string view =
        " -c 'view switch plan' -c 'camera set 474290 400 398680 0 0'"
        " -c 'view zoom plan set-to 100'";
    ASSERT_EQ(runCli("dow", "--size 800x600 -c 'model load from " + survey.string() + "'" + view +
                                " -c 'camera capture " + (dir / "dow-plain.png").string() +
                                "' -c 'model 0 display labels' -c 'camera capture " +
                                (dir / "dow-names.png").string() +
                                "' -c 'model 0 display splays off' -c 'camera capture " +
                                (dir / "dow-no-splays.png").string() + "' --save-project " +
                                project.string()),
              0)
        << readText(dir / "dow.err");
    const Picture plain = readPng(dir / "dow-plain.png");
    const Picture names = readPng(dir / "dow-names.png");
    const Picture noSplays = readPng(dir / "dow-no-splays.png");
    EXPECT_EQ(namePixels(plain), 0);
    EXPECT_GT(splayPixels(plain), 20);
    EXPECT_GT(namePixels(names), 1000);
    EXPECT_GT(splayPixels(names), 20);
    EXPECT_EQ(splayPixels(noSplays), 0);
    // The same names, a few of their edge pixels blended over splays no more.
    EXPECT_NEAR(namePixels(noSplays), namePixels(names), namePixels(names) / 100);

    // The project brings both choices back.
    const std::string text = readText(project);
    EXPECT_NE(text.find("model 0 display labels on\r\nmodel 0 display splays off\r\n"),
              std::string::npos)
        << text;
    ASSERT_EQ(
        runCli("dow-replay", "--size 800x600 -c 'exec " + project.string() +
                                 "' -c 'camera capture " + (dir / "dow-replay.png").string() + "'"),
        0)
        << readText(dir / "dow-replay.err");
    const Picture replay = readPng(dir / "dow-replay.png");
    EXPECT_EQ(replay.rgba, noSplays.rgba);
}

}  // namespace
