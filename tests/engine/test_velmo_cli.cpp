// velmo-cli end to end: the built program run with -c lines, scripts, a pipe and its
// options; stdout, stderr and the exit status read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

namespace {

using cli_run::kCli;
using cli_run::readAll;
using cli_run::Result;
using cli_run::runCli;

// Each test gets its own scratch folder for runCli, and relative names in the arguments resolve
// inside it, as bad.txt below shows.
class VelmoCli : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test runs the built binary, so a missing build stops here, naming the path,
        // instead of failing each expectation.
        ASSERT_TRUE(std::filesystem::exists(kCli)) << "build the velmo-cli target first: " << kCli;
    }
    ScratchDir dir;
};

TEST_F(VelmoCli, LinesRunInOrderBeforeScriptsAndStatusGoesToStderr) {
    std::string script = dir.write("up.txt", "camera up\n");
    // The script comes first in the arguments, but both -c lines run before it, in their given
    // order.
    Result r = runCli(dir, {script, "-c", "camera advance", "-c", "camera advance"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Stdout holds each run line's echo, with a '# ' prompt after it and CR LF endings; the last
    // prompt found no more input.
    EXPECT_EQ(r.out, "camera advance\r\n# camera advance\r\n# camera up\r\n# ");
    // Status lines go to stderr, and their order proves the run order: x 0.5 after one advance,
    // 1.0 after two, then y 0.5 after the script's step up.
    size_t first = r.err.find("status: Camera at 0.500000 0.000000 0.000000,");
    size_t second = r.err.find("status: Camera at 1.000000 0.000000 0.000000,");
    size_t third = r.err.find(
        "status: Camera at 1.000000 0.500000 0.000000, looking towards "
        "0.0\u00b0 pitch +0.0\u00b0\n");
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos) << r.err;
}

TEST_F(VelmoCli, PipedInputRunsLineByLine) {
    Result r = runCli(dir, {}, "camera advance\nview switch plan\ncamera look left");
    EXPECT_EQ(r.status, 0) << r.err;
    // Piped lines are echoed with prompts, just as -c lines are.
    EXPECT_NE(r.out.find("camera advance\r\n# view switch plan\r\n# "), std::string::npos) << r.out;
    // Turning left from heading 0 wraps round to 358.
    EXPECT_NE(r.err.find("looking towards 358.0"), std::string::npos)
        << "a last line without line end still runs from a pipe: " << r.err;
}

// Each case must end with a non-zero status and its message on stderr. Unparsed lines are counted
// whether they come from -c or from stdin. A missing script yields two messages, checked by
// separate cases. Bad options and an unwritable project path are named.
TEST_F(VelmoCli, FailuresGiveNonZeroStatusWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string input, message;
    } cases[] = {
        {{"-c", "camera advance", "-c", "xyzzy"}, "", "velmo-cli: 1 line could not be parsed"},
        {{}, "e\nxyzzy\ncamera advance\n", "velmo-cli: 2 lines could not be parsed"},
        {{"missing.txt"}, "", "Cannot open missing.txt for execution"},
        {{"missing.txt"}, "", "velmo-cli: 1 script could not be opened"},
        {{"--log-level", "9"}, "", "velmo-cli: bad log level '9'"},
        {{"--frobnicate"}, "", "velmo-cli: unknown option '--frobnicate'"},
        {{"-c", "camera advance", "--save-project", "no/such/dir/p.txt"},
         "",
         "Unable to write to file 'no/such/dir/p.txt'"},
    };
    for (const Case& c : cases) {
        Result r = runCli(dir, c.args, c.input);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A bad line inside a script gives exit status 1 exactly, and its complaint appears on stdout.
    dir.write("bad.txt", "camera advance\nnonsense here\n");
    Result r = runCli(dir, {"bad.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unambigious command!"), std::string::npos);
}

TEST_F(VelmoCli, LogLinesAtTheChosenLevel) {
    // At the default level the camera log line reaches stderr, but the offset change's zOffset
    // line does not.
    Result quiet =
        runCli(dir, {"-c", "camera advance", "-c", "camera log", "-c", "view offset xsect in"});
    EXPECT_NE(quiet.err.find("camera set 0.500000 0.000000 0.000000 0.0 0.0\n"), std::string::npos)
        << quiet.err;
    EXPECT_EQ(quiet.err.find("zOffset"), std::string::npos)
        << "level 2 lines stay quiet at level 0";

    // With level 2 the same offset change reports its new zOffset, 0.5 after one step in.
    Result chatty = runCli(dir, {"--log-level", "2", "-c", "view offset xsect in"});
    EXPECT_NE(chatty.err.find("zOffset is now 0.500000\n"), std::string::npos) << chatty.err;
}

TEST_F(VelmoCli, StartupScriptOnlyWhenAsked) {
    // velmo2.txt in the working folder steps the camera up 0.5, but it runs only with --startup.
    dir.write("velmo2.txt", "camera up\n");
    Result without = runCli(dir, {"-c", "camera"});
    EXPECT_NE(without.err.find("status: Camera at 0.000000 0.000000"), std::string::npos);
    Result with = runCli(dir, {"--startup", "-c", "camera"});
    EXPECT_NE(with.err.find("status: Camera at 0.000000 0.500000"), std::string::npos) << with.err;
}

TEST_F(VelmoCli, SavedProjectReplays) {
    std::string off = dir.write("my cave.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    // The project saved after a load, a point edit and a camera move must rebuild both the model
    // and the camera when run as a script.
    Result saved =
        runCli(dir, {"-c", "model load from " + off, "-c", "model 0 point S1 set-to 1 2 3", "-c",
                     "camera set 4 5 6 90 0", "--save-project", "p.txt"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    dir.write("info.txt", "model 0 info\n");
    // info.txt runs after the replayed project, so its vertex and face counts show that the saved
    // load reached slot 0.
    Result replay = runCli(dir, {"p.txt", "info.txt"});
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_NE(replay.out.find("Vert count 3, face count 1"), std::string::npos) << replay.out;
    EXPECT_NE(replay.err.find("status: Camera at 4.000000 5.000000 6.000000, looking towards 90.0"),
              std::string::npos)
        << replay.err;
}

TEST_F(VelmoCli, FitRunsWhereItStandsAsOrdinaryLines) {
    const std::string off = dir.write("far.off", "OFF\n2 0 0\n5000 10 -300\n5010 12 -290\n");
    // --fit sits between -c lines, so it sees the loaded model and runs before camera log.
    Result r = runCli(dir, {"-c", "model load from " + off, "--fit", "-c", "camera log"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The fit's lines run through the interpreter like typed ones, before `camera log`.
    const size_t fit = r.out.find("camera set 4");
    EXPECT_NE(fit, std::string::npos) << r.out;
    // The fit sets the cross-section offset as well as the camera.
    EXPECT_NE(r.out.find("view offset xsect set-to "), std::string::npos) << r.out;
    EXPECT_LT(fit, r.out.find("camera log"));
    // The points lie near x 5000 to 5010, and the fitted camera stands back to about x 49xx.
    EXPECT_NE(r.err.find("camera set 49"), std::string::npos) << r.err;  // x a few metres short

    // After scripts when no -c line comes before it; nothing loaded says so.
    dir.write("load.txt", "model load from " + off + "\n");
    // With only a script before it, --fit runs after the script has loaded the model.
    Result late = runCli(dir, {"load.txt", "--fit"});
    EXPECT_NE(late.out.find("camera set 4"), std::string::npos) << late.out;
    // Here the fit comes before any load and only reports that no model is loaded.
    Result empty = runCli(dir, {"--fit", "-c", "camera"});
    EXPECT_NE(empty.err.find("status: Fit to models: no model is loaded"), std::string::npos)
        << empty.err;
}

TEST_F(VelmoCli, FitLooksAcrossALongPassage) {
    // 1 km heading 20 degrees from north (+x) towards east (+z), 6 m wide: seen broadside
    // from the side nearer the start heading, 20 - 90 degrees.
    const std::string off = dir.write("passage.off",
                                      "OFF\n4 0 0\n0 0 0\n-1.03 0 2.82\n"
                                      "939.69 0 342.02\n938.67 0 344.84\n");
    Result r = runCli(dir, {"-c", "model load from " + off, "--fit"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Broadside to a 20 degree passage means 20 - 90 = -70, which wraps to 290 degrees, level.
    EXPECT_NE(r.err.find("looking towards 290.0\u00b0 pitch +0.0\u00b0"), std::string::npos)
        << r.err;
}

// Faults users met with real files, each checked where they met it.

TEST_F(VelmoCli, CentreLinesWithErrorRecordsLoadWhole) {
    // Real .3d files are built with the survex tools, so without them this test fails instead of
    // skipping.
    ASSERT_TRUE(survex_test::haveSurvex());
    const std::string svx = std::string(VELMO_TEST_DATA) + "/survex/dowprov/svx/DowProv.svx";
    // Each .3d version from 3 to 5 is made from the same survey and given added error records.
    // Each must load whole with the same 851 vertices and 759 faces.
    for (int version = 3; version <= 5; ++version) {
        std::string cave = dir.file("dowprov" + std::to_string(version) + ".3d");
        ASSERT_TRUE(survex_test::runCavern(svx, cave, version));
        ASSERT_TRUE(survex_test::addErrorRecords(cave));
        Result r = runCli(dir, {"-c", "model 0 load from " + cave, "-c", "model 0 info"});
        EXPECT_EQ(r.err.find("Error while reading file"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Vert count 851, face count 759"), std::string::npos) << r.out;
    }
}

TEST_F(VelmoCli, ProjectKeepsSlotsWhoseLoadFailed) {
    // The header is not OFF.
    dir.write("bad header.off", "FOO\n3 1 0\n");
    dir.write("good.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    Result saved =
        runCli(dir, {"-c", "model load from nothere.off", "-c", "model load from bad header.off",
                     "-c", "model load from noending", "-c", "model load from good.off", "-c",
                     "model 3 point S1 set-to 1 2 3", "-c", "model 3 display points",
                     "--save-project", "p.txt"});
    EXPECT_EQ(saved.status, 1) << "the loads failed";
    std::string project = readAll(dir.file("p.txt"));
    for (const char* line :
         {"model 0 load from nothere.off\r\n", "model 1 load from bad header.off\r\n",
          "model 2 load from noending\r\n", "model 3 load from good.off\r\n"})
        EXPECT_NE(project.find(line), std::string::npos) << line << project;

    dir.write("info.txt", "model 3 info\n");
    // The replay's slot 3 must load despite the failed slots before it, and saving again must
    // reproduce the project byte for byte.
    Result replay = runCli(dir, {"p.txt", "info.txt", "--save-project", "again.txt"});
    EXPECT_EQ(replay.err.find("Model 3 not loaded"), std::string::npos) << replay.err;
    EXPECT_NE(replay.out.find("Vert count 3, face count 1"), std::string::npos) << replay.out;
    EXPECT_EQ(readAll(dir.file("again.txt")), project) << "a replay saves the same project";
}

TEST_F(VelmoCli, StationsACommandCannotNameAreLeftOutOfTheProject) {
    // Two station names carry a '?', which a command line cannot name. Each of those points is
    // reported and left out, a summary follows, and the run fails.
    dir.write("q.pos",
              "( Easting, Northing, Altitude )\n(    1.00,     2.00,     3.00 ) good\n"
              "(    4.00,     5.00,     6.00 ) what?\n(    7.00,     8.00,     9.00 ) why?\n");
    Result r = runCli(dir, {"-c", "model load from q.pos", "--save-project", "p.txt"});
    EXPECT_EQ(r.status, 1);
    for (const char* message : {"Point 'what?' of model 0 left out of the project",
                                "Point 'why?' of model 0 left out of the project",
                                "Project saved without 2 saved points that a command cannot name",
                                "velmo-cli: the project was saved incomplete"})
        EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
    std::string project = readAll(dir.file("p.txt"));
    // The kept station's values come out reordered: the file's 1, 2, 3 is saved as 2 3 1.
    EXPECT_NE(project.find("model 0 point good set-to 2.000000 3.000000 1.000000\r\n"),
              std::string::npos)
        << project;
    EXPECT_NE(project.find("view switch caver"), std::string::npos) << project;
    // No '?' anywhere shows that neither dropped station slipped into the project.
    EXPECT_EQ(project.find("?"), std::string::npos) << project;
}

TEST_F(VelmoCli, AFailedAppendNamesTheFileThatFailed) {
    // Each bad file is appended to a model loaded from p3.off, and the error must name only the
    // appended file, never p3.off.
    dir.write("p3.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    dir.write("header.off", "FOO\n");
    // The third vertex line stops after its y value, so reading fails at vertex 2 of 3, counting
    // from zero.
    dir.write("cut.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1        \n3 0 1 2\n");
    dir.write("bad.ply",
              "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n1\n");
    dir.write("v9.3d", "Survex 3D Image File\nv9\nt\nd\n");
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"nothere.off", "Cannot open file: nothere.off"},
        {"header.off", "Wrong (C)OFF header in file: header.off"},
        {"cut.off", "Premature end of line in 'cut.off', while reading vertex 2 of 3"},
        {"nothere.ply", "Cannot open file: nothere.ply"},
        {"bad.ply", "Unable to read PLY file: bad.ply"},
        {"nothere.3d", "Cannot open file: nothere.3d"},
        {"v9.3d", "Cannot open file: v9.3d, error code 8"},
    };
    for (const auto& c : cases) {
        Result r = runCli(dir, {"-c", "model 0 load from p3.off", "-c",
                                std::string("model 0 append from ") + c.file});
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
        EXPECT_EQ(r.err.find("p3.off"), std::string::npos) << r.err;
    }
}

// Where the reader gives a reason, it follows the error on its own line.
TEST_F(VelmoCli, BadFilesSayWhatIsWrongOnTheNextLine) {
    dir.write("cut.ply",
              "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n1\n");
    dir.write("v9.3d", "Survex 3D Image File\nv9\nt\nd\n");
    dir.write("cut.3d", "Survex 3D Image File\nv0.01\nt\n@0\nmove 0 0 0\ndraw 3 zero 0\n");
    const struct {
        const char* file;
        const char* lines;
    } cases[] = {
        {"cut.ply", "Unable to read PLY file: cut.ply\nelement counts beyond the data\n"},
        {"v9.3d", "Cannot open file: v9.3d, error code 8\nError code 8: format version too new\n"},
        {"cut.3d",
         "Error while reading file: cut.3d, error code 4\n"
         "Error code 4: bad format or unexpected end of file\n"},
    };
    for (const auto& c : cases) {
        Result r = runCli(dir, {"-c", std::string("model load from ") + c.file});
        EXPECT_NE(r.err.find(c.lines), std::string::npos) << c.lines << r.err;
    }
}

TEST_F(VelmoCli, RealLasFilesLoadAndLazIsRefused) {
    // VELMO_TEST_DATA must expand to a string literal, since it is joined to "/las/" by literal
    // concatenation.
    const std::string las = VELMO_TEST_DATA "/las/";
    // The LAZ file is refused on its own, while the uncompressed file in slot 0 keeps its 22600
    // points and no faces.
    Result r = runCli(dir, {"-c", "model load from " + las + "laspy/simple1_4.las", "-c",
                            "model load from " + las + "laspy/simple.laz", "-c", "model 0 info"});
    EXPECT_NE(r.out.find("Vert count 22600, face count 0"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Cannot read LAS file " + las +
                         "laspy/simple.laz: compressed LAS (LAZ) is not read"),
              std::string::npos)
        << r.err;
}

TEST_F(VelmoCli, ACentreLineWithAForgedDateLoads) {
    // The date line holds out-of-range time fields, yet the one leg must still load as 2 vertices
    // and 1 face.
    std::string cave = dir.write("forged.3d",
                                 "Survex 3D Image File\nv0.01\nt\n"
                                 "2002.03.17 999999999:2147483647:07 GMT\n"
                                 "move 0 0 0\ndraw 1 0 0\n");
    Result r = runCli(dir, {"-c", "model 0 load from " + cave, "-c", "model 0 info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Vert count 2, face count 1"), std::string::npos) << r.out;
}

TEST_F(VelmoCli, ExitEndsTheRun) {
    // exit stops both -c lines and piped input: the advance after it is never echoed, and the
    // status stays 0.
    Result r = runCli(dir, {"-c", "exit", "-c", "camera advance"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "exit\r\n# ");
    Result piped = runCli(dir, {}, "exit\ncamera advance\n");
    EXPECT_EQ(piped.out, "exit\r\n# ");
}

TEST_F(VelmoCli, HelpAndVersion) {
    Result v = runCli(dir, {"--version"});
    EXPECT_EQ(v.status, 0);
    // --version prints just the name and version with a plain LF and no prompt.
    EXPECT_EQ(v.out, "velmo-cli 2.0.0\n");
    Result h = runCli(dir, {"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("Usage: velmo-cli"), std::string::npos);
}

// Reads what the child wrote to the terminal until `want` shows up or a second passes.
bool readUntil(int fd, std::string& seen, const std::string& want) {
    // Up to 100 polls of 10 ms each, about one second in all; a poll that finds nothing just
    // counts towards the limit.
    for (int waited = 0; seen.find(want) == std::string::npos && waited < 100; ++waited) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        // End of file or a read error ends the wait early.
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
    }
    // seen builds up across calls, so a later wait also matches text read earlier; each want here
    // is text that only appears after the keys just written.
    return seen.find(want) != std::string::npos;
}

// velmo-cli runs on a pseudo-terminal, so its line editor reads raw keys as it would at a console.
TEST(VelmoCliConsole, TabCompletesEnterRunsCtrlDLeaves) {
    ASSERT_TRUE(std::filesystem::exists(kCli)) << kCli;
    int master = -1;
    // forkpty gives the child the terminal's slave side as its standard streams, and the parent
    // the master fd for reading and writing.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(kCli.c_str(), kCli.c_str(), static_cast<char*>(nullptr));
        // _exit keeps a child whose exec failed from running the test process's atexit handlers or
        // flushing its buffers.
        _exit(127);
    }
    std::string seen;
    // Typing waits for the first prompt, so the program is ready for keys.
    EXPECT_TRUE(readUntil(master, seen, "# "));
    // Keys arrive one by one in raw mode: Tab completes, carriage return is Enter.
    const char keys[] = "cam\tadv\t\r";
    // sizeof keys - 1 leaves out the terminating NUL.
    ASSERT_EQ(write(master, keys, sizeof keys - 1), static_cast<ssize_t>(sizeof keys - 1));
    EXPECT_TRUE(readUntil(master, seen, "status: Camera at 0.500000")) << seen;
    EXPECT_TRUE(readUntil(master, seen, "pitch +0.0\u00b0\r\n"))
        << "raw terminal: lines end in CR LF";
    // Tab completion filled the line out to 'camera advance ', trailing space included.
    EXPECT_NE(seen.find("camera advance "), std::string::npos) << seen;
    // An arrow key moves the cursor instead of typing its letters.
    const char edit[] =
        "view switch pla\x1b[D\x1b[C"
        "n\r";
    ASSERT_EQ(write(master, edit, sizeof edit - 1), static_cast<ssize_t>(sizeof edit - 1));
    // Left echoes a backspace, right the character it passes.
    EXPECT_TRUE(readUntil(master, seen, "view switch pla\ban\r\n# ")) << seen;
    EXPECT_EQ(seen.find("Unambigious"), std::string::npos) << seen;
    // "?" lists the choices and keeps the line, so typing goes on after the listing.
    ASSERT_EQ(write(master, "view ?", 6), 6);
    // The listing ends with the fog entry, then the prompt is redrawn with the kept 'view '.
    EXPECT_TRUE(readUntil(master, seen, "Fog in or out\r\n# view ")) << seen;
    ASSERT_EQ(write(master, "switch xsect\r", 13), 13);
    EXPECT_TRUE(readUntil(master, seen, "switch xsect\r\n# ")) << seen;
    EXPECT_EQ(seen.find("Unambigious"), std::string::npos) << seen;
    // Ctrl-D on the empty line must end the program with status 0.
    ASSERT_EQ(write(master, "\x04", 1), 1);
    int status = -1;
    // waitpid reaps the child and reads its exit status before the master fd is closed.
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
}

}  // namespace
