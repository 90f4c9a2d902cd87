// velmo-cli against failing disks and hostile input, where a user meets them: saves that
// fail part-way keep the old file, failures set the exit status, and long lines, accented
// names, special files and bad numbers are refused or kept as they should be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/CliRun.h"
#include "support/ForgedJpeg.h"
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

// A file-size limit stops every save part-way (SIGXFSZ ignored, so the write fails with
// EFBIG instead of killing the program): the old file must survive whole.
TEST_F(VelmoCliSafety, ASaveThatFailsPartWayKeepsTheOldFile) {
    const std::vector<std::string> limited = {"/bin/sh", "-c",
                                              "trap '' XFSZ; ulimit -f 16; exec \"$@\"", "sh"};
    dir.write("big.off", scatteredOff(20000));
    std::string stations;
    for (int i = 0; i < 3000; ++i)
        stations += "( 1.00, 2.00, 3.00 ) station" + std::to_string(i) + "\n";
    dir.write("stations.pos", stations);
    const struct {
        std::vector<std::string> args;
        const char* file;
        const char* message;
    } cases[] = {
        {{"-c", "model load from big.off", "-c", "model 0 save old.off"},
         "old.off",
         "Error while writing file: old.off"},
        {{"-c", "model load from big.off", "-c", "view switch plan", "-c",
          "camera capture old.png"},
         "old.png",
         "Unable to save screenshot: File too large"},
        {{"-c", "model load from stations.pos", "--save-project", "old.txt"},
         "old.txt",
         "Unable to write to file 'old.txt'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string old = "the old content of " + std::string(c.file);
        dir.write(c.file, old);
        chmod(dir.file(c.file).c_str(), 0640);
        const std::vector<std::string> before = namesIn(dir);
        Result r = runCli(dir, c.args, "", limited);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_TRUE(readAll(dir.file(c.file)) == old) << "the old file is kept whole";
        EXPECT_EQ(namesIn(dir), before) << "no temporary file is left behind";
        struct stat info {};
        stat(dir.file(c.file).c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
    // Without the limit the same saves replace the files.
    Result r = runCli(dir, {"-c", "model load from big.off", "-c", "model 0 save old.off"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll(dir.file("old.off")).substr(0, 10), "OFF\n20000 ");
}

TEST_F(VelmoCliSafety, AWriteToAFullDeviceIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    dir.write("cube.off", scatteredOff(100));
    Result r = runCli(dir, {"-c", "model load from cube.off", "-c", "camera capture /dev/full",
                            "-c", "model 0 save /dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to save screenshot: No space left on device"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Error while writing file: /dev/full\nNo space left on device\n"),
              std::string::npos)
        << r.err;

    const std::string nvm = std::string(VELMO_TEST_DATA) + "/nvm/colmap-leuven/leuven.nvm";
    Result depths = runCli(dir, {"-c", "model load from " + nvm, "-c",
                                 "model 0 nvm camera 0 reproject save-depths /dev/full"});
    EXPECT_EQ(depths.status, 1);
    EXPECT_NE(depths.err.find("Cannot save depth map /dev/full: No space left on device"),
              std::string::npos)
        << depths.err;
}

// A reload that fails into a slot holding a model leaves the slot's name alone, so the
// project still names a file that loads and a replay keeps the model.
TEST_F(VelmoCliSafety, AFailedReloadKeepsTheSlotsName) {
    dir.write("good.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    dir.write("cut.ply",
              "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n1\n");
    dir.write("v9.3d", "Survex 3D Image File\nv9\nt\nd\n");
    for (const char* bad : {"nothere.ply", "cut.ply", "nothere.3d", "v9.3d", "nothere.pos"}) {
        SCOPED_TRACE(bad);
        Result r =
            runCli(dir, {"-c", "model load from good.off", "-c",
                         std::string("model 0 load from ") + bad, "--save-project", "p.txt"});
        EXPECT_EQ(r.status, 1);
        const std::string project = readAll(dir.file("p.txt"));
        EXPECT_EQ(project.rfind("model 0 load from good.off\r\n", 0), 0u) << project;
        dir.write("info.txt", "model 0 info\n");
        Result replay = runCli(dir, {"p.txt", "info.txt"});
        EXPECT_EQ(replay.status, 0) << replay.err;
        EXPECT_NE(replay.out.find("Vert count 3, face count 1"), std::string::npos) << replay.out;
    }
}

// A line longer than the editor holds is refused, not run cut: a long path must not
// save under a shorter name.
TEST_F(VelmoCliSafety, ALineTooLongIsRefusedNotCut) {
    dir.write("p.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const std::string longName = std::string(3000 - 13, 'n') + ".off";
    dir.write("long.txt", "model 0 save " + longName + "\ncamera advance\n");
    for (auto args :
         {std::vector<std::string>{"-c", "model load from p.off", "-c", "model 0 save " + longName},
          std::vector<std::string>{"-c", "model load from p.off", "long.txt"}}) {
        Result r = runCli(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\r\nLine longer than 2046 characters, not run\r\n"),
                  std::string::npos);
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"long.txt", "p.off"}));
    }
    Result r = runCli(dir, {"-c", "model load from p.off", "long.txt"});
    EXPECT_NE(r.err.find("status: Camera at 0.500000"), std::string::npos)
        << "the script goes on after the refused line";
}

// Accented cave names reach the file system byte for byte, from -c lines and scripts.
TEST_F(VelmoCliSafety, Utf8FileNamesAreKept) {
    dir.write("H\xC3\xB6hle.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    dir.write("save.txt",
              "model 0 save Gr\xC3\xBC\xC3\x9F"
              "e 2.off\n");
    Result r =
        runCli(dir, {"-c", "model load from H\xC3\xB6hle.off", "save.txt", "-c", "model 0 info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll(dir.file("Gr\xC3\xBC\xC3\x9F"
                               "e 2.off"))
                  .substr(0, 10),
              "OFF\n3 1 0\n");
    EXPECT_NE(r.out.find("model load from H\xC3\xB6hle.off\r\n"), std::string::npos)
        << "echoed as typed";
}

// A FIFO or a device given as a data file is refused before it is opened, instead of
// blocking or reading forever; a script may be a pipe and stops at its first NUL byte.
// (Each run is bounded by `timeout`, so that a hang fails instead of stalling the suite.)
TEST_F(VelmoCliSafety, SpecialFilesNeverHang) {
    const std::vector<std::string> bounded = {"timeout", "120"};
    const std::string leuven = std::string(VELMO_TEST_DATA) + "/nvm/colmap-leuven/";
    fs::copy_file(leuven + "leuven.nvm", dir.file("leuven.nvm"));
    for (const char* name : {"f.off", "f.ply", "f.3d", "f.nvm", "f.las", "f.e57", "colours.txt",
                             "leuvenA.jpg", "leuvenB.jpg"})
        ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0);
    dir.write("p.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const struct {
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {{"model load from f.off"}, "Not a regular file: f.off\n"},
        {{"model load from f.ply"}, "Not a regular file: f.ply\n"},
        {{"model load from f.3d"}, "Not a regular file: f.3d\n"},
        {{"model load from f.nvm"}, "Not a regular file: f.nvm\n"},
        {{"model load from f.las"}, "Not a regular file: f.las\n"},
        {{"model load from f.e57"}, "Not a regular file: f.e57\n"},
        {{"model load from p.off", "model 0 nvm load 0 from f.nvm"}, "Not a regular file: f.nvm\n"},
        {{"model load from p.off", "model 0 recolor from colours.txt"},
         "Not a regular file: colours.txt\n"},
        {{"model load from p.off", "model 0 recolor from /dev/zero"},
         "Not a regular file: /dev/zero\n"},
        {{"model load from leuven.nvm", "model 0 nvm camera 0 reproject recolor-projectable"},
         "Not a regular file: "},
        {{"exec /dev/zero"}, "Stopped reading /dev/zero at a NUL byte: not a text file\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const std::string& line : c.lines) args.insert(args.end(), {"-c", line});
        SCOPED_TRACE(c.lines.back());
        Result r = runCli(dir, args, "", bounded);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Standard input of binary bytes ends at the first NUL.
    Result zero = runCli(dir, {}, "", {"timeout", "120", "sh", "-c", "exec \"$0\" </dev/zero"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_NE(zero.err.find("Stopped reading standard input at a NUL byte"), std::string::npos)
        << zero.err;
    // A script from a pipe still runs.
    const std::string fifo = dir.file("script.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo) << "camera advance\n"; });
    Result piped = runCli(dir, {"script.fifo"}, "", bounded);
    writer.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.err.find("status: Camera at 0.500000"), std::string::npos) << piped.err;
}

// A photograph whose frame claims 11585 x 11585 pixels in 152 bytes is refused at once,
// not decoded from padding into gigabytes.
TEST_F(VelmoCliSafety, APhotographTooSmallForItsSizeIsRefused) {
    const std::string leuven = std::string(VELMO_TEST_DATA) + "/nvm/colmap-leuven/";
    fs::copy_file(leuven + "leuven.nvm", dir.file("leuven.nvm"));
    const std::vector<uint8_t> bomb = forged::forgedJpeg(11585, 0, 64);
    for (const char* name : {"leuvenA.jpg", "leuvenB.jpg"})
        dir.write(name, std::string(bomb.begin(), bomb.end()));
    Result r = runCli(dir,
                      {"-c", "model load from leuven.nvm", "-c",
                       "model 0 nvm camera 0 reproject recolor-projectable"},
                      "", {"timeout", "120"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Error while decoding JPEG "), std::string::npos) << r.err;
}

// Settings given as words that are no numbers, or out of range, are refused with a
// message, and a batch run says it failed.
TEST_F(VelmoCliSafety, BadNumberWordsAreRefused) {
    Result r = runCli(dir, {"-c", "set reprojection depth-tolerance abc", "-c",
                            "set reprojection min-depth -100", "-c", "view zoom plan set-to 0"});
    EXPECT_EQ(r.status, 1);
    for (const char* message :
         {"Not a number: 'abc'\n", "min-depth must be at least 0, not -100\n",
          "zoom must be above 0, not 0\n", "velmo-cli: 3 failures reported\n"})
        EXPECT_NE(r.err.find(message), std::string::npos) << message << r.err;
}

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
