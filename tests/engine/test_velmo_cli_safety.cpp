// velmo-cli against failing disks and hostile input, where a user meets them: saves that
// fail part-way keep the old file, failures set the exit status, and long lines, accented
// names, special files and bad numbers are refused or kept as they should be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using cli_run::readAll;
using cli_run::Result;
using cli_run::runCli;

// A mesh of n points spread over 100 m, so that its files and pictures are not small.
std::string scatteredOff(int n) {
    std::string text = "OFF\n" + std::to_string(n) + " 0 0\n";
    unsigned seed = 7;
    for (int i = 0; i < 3 * n; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += std::to_string((seed >> 8) % 100000 / 1000.0) + (i % 3 == 2 ? "\n" : " ");
    }
    return text;
}

// The folder's names other than the runner's own stdin/stdout/stderr files.
std::vector<std::string> namesIn(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("std", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class VelmoCliSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(cli_run::kCli)) << "build velmo-cli first: " << cli_run::kCli;
    }
    ScratchDir dir;
};

// Exit status 1 for any command that failed through the log's error path; lines printed
// at level 0 that report no failure (`camera log`, the PLY face count) leave it 0.
TEST_F(VelmoCliSafety, AFailedCommandSetsTheExitStatus) {
    dir.write("p.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    dir.write("p.ply",
              "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
              "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
              "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const struct {
        std::vector<std::string> lines;
        int status;
        const char* message;
    } cases[] = {
        {{"model load from nothere.off"}, 1, "Cannot open file: nothere.off\n"},
        {{"model load from p.off", "model 0 save no/such/dir/out.off"},
         1,
         "Cannot open file: no/such/dir/out.off\nNo such file or directory\n"},
        {{"camera capture no/such/dir/x.png"},
         1,
         "Unable to save screenshot: No such file or directory\n"},
        {{"exec missing.txt"}, 1, "Cannot open missing.txt for execution\n"},
        {{"model load from p.ply", "camera log"}, 0, "1 faces actually imported from PLY\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const std::string& line : c.lines) args.insert(args.end(), {"-c", line});
        Result r = runCli(dir, args);
        SCOPED_TRACE(c.lines.back());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.status) {
            EXPECT_NE(r.err.find("velmo-cli: 1 failure reported\n"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
