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

}  // namespace
