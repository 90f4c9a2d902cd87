// Script feeding (`exec`, runScript, the start-up script) and project files saved and
// replayed into fresh programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "model/ModelTypes.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

namespace {

// OFF text of four vertices and two triangles that both use vertex 0; the header's third number,
// the edge count, is 0.
const char* const kTetra = "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 2 3\n";
// OFF text of three vertices and no faces; the project format test shows such a model saved with
// "display points", and the Projects fixture stores it under a file name with a space.
const char* const kPoints = "OFF\n3 0 0\n5 5 5\n6 6 6\n7 7 7\n";

// Counts overlapping occurrences too, because each search restarts one character after the last
// match: "aaa" holds "aa" twice.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Reads in binary mode so every "\r\n" reaches the comparisons byte for byte; a file that cannot
// be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The script mixes a CRLF line end, an unknown word, an empty line and a plain LF line, all run by
// one `exec` typed at the console.
TEST(Scripts, ExecRunsEveryLineAndTheOuterPromptComesLast) {
    ScratchDir dir;
    std::string script = dir.write("s.txt", "camera advance\r\nxyzzy\n\nview fog on\n");
    EngineFixture f;
    std::string out = f.run("exec " + script);
    // One `camera advance` moves x from 0 by 0.5, and `view fog on` sets the caver view's fog to
    // 10, so the lines on both sides of the bad one took effect.
    EXPECT_FLOAT_EQ(f.renderer.x, 0.5f);
    EXPECT_FLOAT_EQ(f.renderer.views[ViewCaver].fog, 10.0f);
    // Only the unknown word gives this message; the empty line gives none. The check after this
    // takes the last 17 characters: the 13 of "view fog on\r\n" and two prompts of 2 characters
    // each.
    EXPECT_EQ(count(out, "Unambigious command!"), 1u) << "a bad line does not end the script";
    // The script's last prompt, then the prompt of the line that ran `exec`.
    EXPECT_EQ(out.substr(out.size() - 17), "view fog on\r\n# # ");
}

// Each kind of line end (CR alone, LF alone, CRLF) separates the two commands, so both run and x
// and y each step by 0.5.
TEST(Scripts, LineEndsOfEveryKind) {
    const char* texts[] = {"camera advance\rcamera up\r", "camera advance\ncamera up\n",
                           "camera advance\r\ncamera up\r\n"};
    for (const char* text : texts) {
        ScratchDir dir;
        // A fresh fixture for each text, so x and y start from 0 every time.
        EngineFixture f;
        // runScript returns true once the file opened.
        EXPECT_TRUE(f.engine.runScript(dir.write("s.txt", text).c_str()));
        EXPECT_FLOAT_EQ(f.renderer.x, 0.5f);
        EXPECT_FLOAT_EQ(f.renderer.y, 0.5f);
    }
}

TEST(Scripts, LastLineWithoutLineEndStaysInTheInputLine) {
    ScratchDir dir;
    EngineFixture f;
    // "camera up" has no line end after it, so it is never run: it waits in the input line as if
    // typed but not yet entered, and y stays 0.
    f.engine.runScript(dir.write("s.txt", "camera advance\ncamera up").c_str());
    EXPECT_FLOAT_EQ(f.renderer.x, 0.5f);
    EXPECT_EQ(f.renderer.y, 0.0f);
    EXPECT_EQ(std::string(f.thread.lineBuffer, f.thread.lineLength), "camera up");
}

// A script stops at its first NUL byte, with an error: binary input never spins. The
// lines before it ran; the unfinished one is dropped.
TEST(Scripts, AScriptStopsAtItsFirstNulByte) {
    ScratchDir dir;
    const char raw[] = "camera advance\ncamera up\0junk\nview fog on\n";
    // sizeof raw - 1 drops only the terminator and keeps the interior NUL; building the string
    // from the pointer alone would stop at the NUL and the file would hold plain text.
    const std::string text(raw, sizeof raw - 1);
    EngineFixture f;
    const std::string path = dir.write("nul.txt", text);
    std::string out = f.run("exec " + path);
    // The first line ran, but "camera up", cut off by the NUL, did not, nor did the fog line after
    // it.
    EXPECT_FLOAT_EQ(f.renderer.x, 0.5f);
    EXPECT_EQ(f.renderer.y, 0.0f);
    EXPECT_EQ(f.renderer.views[ViewCaver].fog, 0.0f);
    EXPECT_EQ(std::string(lastError()),
              "Stopped reading " + path + " at a NUL byte: not a text file");
    // The unfinished line is not left in the input line, unlike a last line that merely lacks a
    // line end.
    EXPECT_EQ(f.thread.lineLength, 0u);
}

TEST(Scripts, MissingFiles) {
    ScratchDir dir;
    EngineFixture f;
    std::string missing = dir.file("none.txt");
    // Cleared first, so the check below shows whether exec itself set the flag.
    f.engine.redraw = 0;
    std::string out = f.run("exec " + missing);
    // The console message quotes the path; the runScript log line below has no quotes and adds
    // "for execution".
    EXPECT_NE(out.find("Cannot open '" + missing + "'\r\n"), std::string::npos) << out;
    EXPECT_EQ(f.engine.redraw, 0) << "exec never sets the redraw flag";
    // The scratch directory itself cannot be opened as a script either.
    EXPECT_NE(f.run("exec " + dir.path.string()).find("Cannot open"), std::string::npos)
        << "a folder is no script";

    EXPECT_FALSE(f.engine.runScript(missing.c_str()));
    EXPECT_EQ(EngineFixture::lastLogLine(), "Cannot open " + missing + " for execution");
}

TEST(Scripts, SelfRunningScriptsStopAtTheNestingBound) {
    ScratchDir dir;
    std::string a = dir.file("a.txt");
    std::string b = dir.file("b.txt");
    // self.txt advances, runs itself, then moves up; a.txt and b.txt run each other, and only
    // a.txt moves the camera.
    dir.write("self.txt", "camera advance\nexec " + dir.file("self.txt") + "\ncamera up\n");
    dir.write("a.txt", "camera advance\nexec " + b + "\ncamera up\n");
    dir.write("b.txt", "exec " + a + "\n");
    for (const char* start : {"self.txt", "a.txt"}) {
        EngineFixture f;
        std::string out = f.run("exec " + dir.file(start));
        // Only the 33rd exec is refused, so the message appears once; every level then unwinds and
        // the depth counter is back at 0.
        EXPECT_EQ(count(out, "Scripts nested deeper than 32 levels"), 1u) << start;
        EXPECT_EQ(f.controller.scriptDepth, 0u);
        // Each level that ran goes on with its next line after the refused exec.
        float levels = std::string(start) == "self.txt" ? 32.0f : 16.0f;
        // self.txt: 32 levels each advance and move up, 0.5 × 32 = 16. a.txt: levels alternate a,
        // b, a, ... and end with b at level 32, so 16 are a.txt, giving 0.5 × 16 = 8.
        EXPECT_FLOAT_EQ(f.renderer.x, 0.5f * levels) << start;
        EXPECT_FLOAT_EQ(f.renderer.y, 0.5f * levels) << start;
        // Once the nesting has unwound, the console still answers an ordinary command.
        EXPECT_FLOAT_EQ(f.run("camera advance").empty(), false);
    }
}

TEST(Scripts, StartupScriptComesFromTheWorkingDirectory) {
    ScratchDir dir;
    dir.write("velmo2.txt", "view switch plan\n");
    char old[4096];
    // getcwd returns null when the directory does not fit in the 4096 bytes, which stops the test
    // before it changes directory.
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The start-up script is looked up by the relative name velmo2.txt, so the test moves into the
    // scratch directory first.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    EngineFixture f;
    bool ran = f.engine.runStartupScript();
    std::remove("velmo2.txt");
    // With the file removed, the same call fails and logs the relative name.
    bool missing = f.engine.runStartupScript();
    // Restored before the checks, so later tests run in the old directory.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(f.renderer.viewMode, ViewPlan);
    EXPECT_FALSE(missing);
    EXPECT_EQ(EngineFixture::lastLogLine(), "Cannot open velmo2.txt for execution");
}

// Members are built in declaration order, so dir exists before the two model files are written
// into it; project is only a path until saveProject creates it.
class Projects : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string tetra = dir.write("tetra.off", kTetra);
    // LineFormat expects this name, space and all, written unquoted after "load from".
    std::string spaced = dir.write("my points.off", kPoints);
    std::string project = dir.file("project.txt");

    // Two models with saved points and display modes, a moved camera and changed views.
    void build(EngineFixture& f) {
        f.run("model load from " + tetra);
        f.run("model load from " + spaced);
        // affineMatrix is column-major: element 12 is the x translation and element 0 the x scale,
        // saved as the last and first numbers of row x (2.000000 ... 2.500000).
        f.engine.models[1]->affineMatrix[12] = 2.5f;
        f.engine.models[1]->affineMatrix[0] = 2.0f;
        // B is set before A, yet the project lists A first, because points are written in name
        // order.
        f.run("model 0 point B set-to 1 2 3");
        f.run("model 0 point A set-to 4 5 6");
        f.run("model 1 point P set-to -1 0 1");
        f.run("model 0 display edges");
        // The last two numbers come back in the saved camera line with one decimal, "45.0 -10.0".
        f.run("camera set 1 2 3 45 -10");
        f.run("view zoom plan set-to 42");
        f.run("view clip xsect set-to 0.3");
        f.run("view switch profile");
    }
};

TEST_F(Projects, LineFormat) {
    EngineFixture f;
    build(f);
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    // Each model block is its load line, its matrix as rows x, y and z of four numbers, its points
    // by name, its display mode and an empty line. Then come the blend choice, the camera, and a
    // zoom and clip line for each view; here the switch line follows the profile pair. Untouched
    // values are zoom 100 and clip 300, with nvmcam's zoom 1.
    std::string expected =
        "model 0 load from " + tetra +
        "\r\n"
        "model 0 transform matrix x 1.000000 0.000000 0.000000 0.000000 y 0.000000 1.000000 "
        "0.000000 0.000000 z 0.000000 0.000000 1.000000 0.000000\r\n"
        "model 0 point A set-to 4.000000 5.000000 6.000000\r\n"
        "model 0 point B set-to 1.000000 2.000000 3.000000\r\n"
        "model 0 display edges\r\n"
        "\r\n"
        "model 1 load from " +
        spaced +
        "\r\n"
        "model 1 transform matrix x 2.000000 0.000000 0.000000 2.500000 y 0.000000 1.000000 "
        "0.000000 0.000000 z 0.000000 0.000000 1.000000 0.000000\r\n"
        "model 1 point P set-to -1.000000 0.000000 1.000000\r\n"
        "model 1 display points\r\n"
        "\r\n"
        "set reprojection blend off\r\n"
        "camera set 1.000000 2.000000 3.000000 45.0 -10.0\n"
        "view zoom plan set-to 42.000000\r\nview clip plan set-to 300.000000\r\n"
        "view zoom profile set-to 100.000000\r\nview clip profile set-to 300.000000\r\n"
        "view switch profile\r\n"
        "view zoom xsect set-to 100.000000\r\nview clip xsect set-to 0.300000\r\n"
        "view zoom caver set-to 100.000000\r\nview clip caver set-to 300.000000\r\n"
        "view zoom nvmcam set-to 1.000000\r\nview clip nvmcam set-to 300.000000\r\n";
    // The whole file must match, line ends included.
    EXPECT_EQ(readAll(project), expected);
}

TEST_F(Projects, ReplaysIntoAFreshProgram) {
    EngineFixture f;
    build(f);
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));

    EngineFixture g;
    // The saved project replayed by a single exec into a program that has never loaded anything.
    std::string out = g.run("exec " + project);
    // Neither an unknown command nor a failed open occurred during the replay.
    EXPECT_EQ(out.find("Unambigious"), std::string::npos) << out;
    EXPECT_EQ(out.find("Cannot"), std::string::npos) << out;
    ASSERT_EQ(g.engine.models.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const velModel& want = *f.engine.models[i];
        const velModel& got = *g.engine.models[i];
        EXPECT_EQ(got.fileName, want.fileName);
        EXPECT_EQ(got.vertexCount, want.vertexCount);
        EXPECT_EQ(got.savedPoints.size(), want.savedPoints.size());
        EXPECT_EQ(got.flags & (ShowPoints | ShowFaces | ShowEdges),
                  want.flags & (ShowPoints | ShowFaces | ShowEdges));
    }
    EXPECT_FLOAT_EQ(g.engine.models[0]->savedPoints.at("A").z, 6.0f);
    // The camera line restores x = 1, and the two angles, saved with one decimal, come back within
    // 1e-6.
    EXPECT_FLOAT_EQ(g.renderer.x, 1.0f);
    EXPECT_NEAR(g.renderer.yaw, f.renderer.yaw, 1e-6);
    EXPECT_NEAR(g.renderer.pitch, f.renderer.pitch, 1e-6);
    EXPECT_EQ(g.renderer.viewMode, ViewProfile);
    EXPECT_FLOAT_EQ(g.renderer.views[ViewPlan].zoom, 42.0f);
    EXPECT_FLOAT_EQ(g.renderer.views[ViewXsect].clip, 0.3f);
    // `view zoom caver set-to` also steps the field of view.
    EXPECT_FLOAT_EQ(g.renderer.views[ViewCaver].fov, 60.5f);
    g.run("exec " + project);
    // A second replay runs the caver zoom line once more: fov goes from 60.5 to 61, 0.5 per line,
    // so it started at 60.
    EXPECT_FLOAT_EQ(g.renderer.views[ViewCaver].fov, 61.0f);
    EXPECT_EQ(g.engine.models.size(), 2u) << "a replay reloads into the same slots";
}

TEST_F(Projects, StationNamesAndSplaysAreWrittenWhereTheyApply) {
    // A survey from the test data, loaded before a mesh so that the survey is model 0.
    const std::string plt = std::string(VELMO_TEST_DATA) + "/survex/survex-tests/pltexport.plt";
    EngineFixture f;
    f.run("model load from " + plt);
    f.run("model load from " + tetra);
    f.run("model 0 display labels");
    f.run("model 0 display splays off");
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    std::string text = readAll(project);
    // The survey's labels and splays lines follow its display mode, just before the block's empty
    // line.
    EXPECT_NE(text.find("model 0 display edges\r\nmodel 0 display labels on\r\n"
                        "model 0 display splays off\r\n\r\n"),
              std::string::npos)
        << text;
    // A mesh at the defaults gets neither line.
    EXPECT_EQ(text.find("model 1 display labels"), std::string::npos) << text;
    EXPECT_EQ(text.find("model 1 display splays"), std::string::npos) << text;

    EngineFixture g;
    EXPECT_EQ(g.run("exec " + project).find("Cannot"), std::string::npos);
    EXPECT_TRUE(g.engine.models[0]->display.labels);
    EXPECT_FALSE(g.engine.models[0]->display.splays);
    // Replayed over other choices, the survey's are written either way and win.
    g.run("model 0 display labels off");
    g.run("model 0 display splays on");
    f.run("model 0 display labels off");
    f.run("model 0 display splays on");
    // A mesh gets a labels line once it leaves the default.
    f.run("model 1 display labels on");
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    text = readAll(project);
    EXPECT_NE(text.find("model 0 display labels off\r\nmodel 0 display splays on\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("model 1 display labels on\r\n"), std::string::npos) << text;
    // g turns labels on so that the replayed "labels off" must win for the check below.
    g.run("model 0 display labels on");
    g.run("exec " + project);
    EXPECT_FALSE(g.engine.models[0]->display.labels);
    EXPECT_TRUE(g.engine.models[1]->display.labels);
}

TEST_F(Projects, FourviewAndPointsShownOverFaces) {
    EngineFixture f;
    f.run("model load from " + tetra);
    // Reloading into the same slot keeps the points mode; ShowFaces is then set directly, so the
    // model carries both flags.
    f.run("model 0 display points");
    f.run("model 0 load from " + tetra);  // reload keeps points and adds nothing else
    f.engine.models[0]->flags |= ShowFaces;
    f.run("view switch fourview");
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    std::string text = readAll(project);
    // Only the points line is written, although ShowFaces is set too.
    EXPECT_NE(text.find("model 0 display points\r\n"), std::string::npos);
    EXPECT_EQ(text.find("model 0 display faces"), std::string::npos);
    // The switch line is the last 22 characters: the 20 of "view switch fourview" and the CRLF.
    EXPECT_EQ(text.substr(text.size() - 22), "view switch fourview\r\n");

    EngineFixture g;
    g.run("exec " + project);
    EXPECT_EQ(g.renderer.viewMode, ViewFourview);
    EXPECT_TRUE(g.engine.models[0]->flags & ShowPoints);
}

TEST_F(Projects, TheWallsChoiceOfASurveyIsKept) {
    // The .3d survey is built by survex's cavern from a test .svx file, so survex must be
    // installed.
    ASSERT_TRUE(survex_test::haveSurvex());
    const std::string cave = dir.file("line.3d");
    ASSERT_TRUE(survex_test::runCavern(std::string(VELMO_TEST_DATA) + "/survex/line.svx", cave, 8));
    EngineFixture f;
    f.run("model load from " + cave);
    f.run("model load from " + tetra);
    const velModel& survey = *f.engine.models[0];
    EXPECT_TRUE(survey.wallsShown) << "shown from the start";
    // Read before the three toggles; it must be unchanged after all of them.
    const int changes = f.renderer.modelChanges;
    f.run("model 0 display walls off");
    EXPECT_FALSE(survey.wallsShown);
    f.run("model 0 display walls");
    EXPECT_TRUE(survey.wallsShown) << "alone means on";
    // "w of" abbreviates both words and means off.
    f.run("model 0 display w of");
    EXPECT_FALSE(survey.wallsShown);
    EXPECT_EQ(f.renderer.modelChanges, changes) << "the model's own list is not rebuilt";

    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    std::string text = readAll(project);
    // The survey's block ends with its walls line, then labels off, then the empty line before
    // model 1.
    EXPECT_NE(
        text.find("model 0 display walls off\r\nmodel 0 display labels off\r\n\r\nmodel 1 load"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("model 1 display walls"), std::string::npos) << "a mesh has no walls";
    EngineFixture g;
    g.run("exec " + project);
    ASSERT_EQ(g.engine.models.size(), 2u);
    EXPECT_FALSE(g.engine.models[0]->wallsShown);
    // The walls are hidden after the replay but still built: two passage sections.
    EXPECT_EQ(g.engine.models[0]->passageWalls.sections.size(), 2u);

    // Once on again, the saved walls line says on.
    f.run("model 0 display walls on");
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    EXPECT_NE(readAll(project).find("model 0 display walls on\r\n"), std::string::npos);
}

TEST_F(Projects, BlendingOfPhotographsIsRestored) {
    EngineFixture f;
    // Turned on, the blend line is saved as on and a replay restores it.
    f.run("set reprojection blend on");
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    EXPECT_NE(readAll(project).find("set reprojection blend on\r\n"), std::string::npos);
    EngineFixture g;
    g.run("exec " + project);
    EXPECT_TRUE(g.engine.reprojection.blend);
    // After the replay, the choice can still be turned off.
    g.run("set reprojection blend off");
    EXPECT_FALSE(g.engine.reprojection.blend);
}

TEST_F(Projects, TheEyeDomeIsWrittenOnceChosen) {
    EngineFixture f;
    // While the eye-dome was never chosen, no line mentions it.
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    EXPECT_EQ(readAll(project).find("eye-dome"), std::string::npos);
    for (const char* state : {"off", "on"}) {
        // Either choice, off included, makes the line appear, and the replay marks it chosen.
        f.run(std::string("view set eye-dome ") + state);
        ASSERT_TRUE(f.engine.saveProject(project.c_str()));
        const std::string line = std::string("view set eye-dome ") + state + "\r\n";
        EXPECT_NE(readAll(project).find(line), std::string::npos) << line;
        EngineFixture g;
        g.run("exec " + project);
        EXPECT_TRUE(g.renderer.eyeDome.chosen);
        EXPECT_EQ(g.renderer.eyeDome.on, state == std::string("on"));
    }
}

TEST_F(Projects, NamesACommandLineCannotCarryAreRefused) {
    // A newline would split the load line into a second command; "?", a tab and the control byte
    // 0x15 are names a command line cannot carry either.
    const char* names[] = {"evil\nexec /tmp/x.txt", "what?.off", "tab\there.off", "ctrl\x15u.off"};
    for (const char* name : names) {
        EngineFixture f;
        f.run("model load from " + tetra);
        // The name is set directly rather than through a load command, so only saveProject's check
        // stands before the file.
        f.engine.models[0]->setFileName(name, false);
        EXPECT_FALSE(f.engine.saveProject(project.c_str())) << name;
        EXPECT_NE(std::string(lastError()).find("Cannot save project"), std::string::npos);
        // The file does not exist afterwards: the refusal comes before anything is written.
        EXPECT_FALSE(std::ifstream(project).good()) << "nothing is written";
    }
}

TEST_F(Projects, PointsACommandCannotNameAreLeftOutAndTheSaveIsIncomplete) {
    EngineFixture f;
    f.run("model load from " + tetra);
    f.run("model load from " + tetra);
    // A name with a blank and one with "?" cannot appear in a point command; "kept" can.
    f.engine.models[0]->savedPoints["two words"] = {1, 2, 3};
    f.engine.models[0]->savedPoints["kept"] = {4, 5, 6};
    f.engine.models[1]->savedPoints["what?"] = {7, 8, 9};
    bool incomplete = false;
    // The save returns false and sets incomplete, yet still writes all the rest.
    EXPECT_FALSE(f.engine.saveProject(project.c_str(), &incomplete));
    EXPECT_TRUE(incomplete);
    // The count adds the left-out points of both models, one each.
    EXPECT_EQ(std::string(lastError()),
              "Project saved without 2 saved points that a command cannot name");
    const std::string text = readAll(project);
    EXPECT_NE(text.find("model 0 point kept set-to 4.000000 5.000000 6.000000\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("model 1 load from "), std::string::npos);
    EXPECT_NE(text.find("view switch caver\r\n"), std::string::npos)
        << "the lines after the models too";
    EXPECT_EQ(text.find("two words"), std::string::npos);
    EXPECT_EQ(text.find("what?"), std::string::npos);
}

TEST_F(Projects, UnwritablePath) {
    EngineFixture f;
    // The parent folders do not exist, so the file cannot be created.
    std::string bad = dir.file("no/such/project.txt");
    EXPECT_FALSE(f.engine.saveProject(bad.c_str()));
    EXPECT_EQ(std::string(lastError()), "Unable to write to file '" + bad + "'");
}

}  // namespace
