// Selection, plane, recolour, transform and registration commands as command text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/ModelTypes.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

// Two triangles (0 1 2) and (1 3 2) sharing the edge 1-2, and a vertex 4 off to the side
// (on the plane y = -x, so a fit of everything dips 45 toward +X).
const char* const kTwoTriangles =
    "OFF\n5 2 0\n0 0 0\n1 -1 0\n0 0 1\n1 -1 1\n3 -3 2\n3 0 1 2\n3 1 3 2\n";

using Ids = std::vector<uint32_t>;

// Before each test SetUp loads the two-triangle OFF text into slot 0, and the helpers change or
// read its vertex flags and matrix directly.
class EditCommands : public ::testing::Test {
protected:
    ScratchDir dir;
    EngineFixture f;

    void SetUp() override {
        f.run("model load from " + dir.write("two.off", kTwoTriangles));
        ASSERT_EQ(f.engine.models.size(), 1u);
    }
    velModel& model(size_t slot = 0) { return *f.engine.models[slot]; }
    // Every selection bit is cleared first, so each call replaces the selection rather than adding
    // to it.
    void select(Ids ids) {
        for (uint32_t i = 0; i < model().vertexCount; ++i)
            model().vertexFlags[i] &= ~kVertexSelected;
        for (uint32_t i : ids) model().vertexFlags[i] |= kVertexSelected;
    }
    // Indices come out in ascending order, which is the order the Ids literals in the tests use.
    Ids marked(uint8_t bit) {
        Ids out;
        for (uint32_t i = 0; i < model().vertexCount; ++i)
            if (model().vertexFlags[i] & bit) out.push_back(i);
        return out;
    }
    // The matrix is read by columns: out[r] = m[r]*x + m[4+r]*y + m[8+r]*z + m[12+r], with the
    // translation in elements 12 to 14.
    std::vector<float> world(const std::vector<float>& p, size_t slot = 0) {
        const float* m = model(slot).affineMatrix;
        std::vector<float> out(3);
        for (int r = 0; r < 3; ++r)
            out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
        return out;
    }
    void expectWorld(const std::vector<float>& p, const std::vector<float>& want) {
        const std::vector<float> got = world(p);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-5) << "component " << k;
    }
};

}  // namespace

// From vertex 0 at (0,0,0), vertex 2 lies 1 away, vertex 1 sqrt 2 (about 1.414) away and vertex 3
// sqrt 3 away. So growing by 1.1 adds only vertex 2, and growing by 1.5 also adds vertex 1. Vertex
// 4 is in no face, and "component" from {3, 4} keeps only 3.
TEST_F(EditCommands, SelectionCommandsChangeTheMarks) {
    const struct {
        const char* command;
        Ids before, selected;
    } cases[] = {
        {"model 0 selection walk-edge", {1}, {0, 1, 2, 3}},
        {"model 0 selection walk-edge step 5", {1}, {0, 1, 2, 3}},
        {"model 0 selection walk-edge step 0", {1}, {1}},
        {"model 0 selection boundary", {0}, {1, 2}},
        {"model 0 selection grow by 1.1", {0}, {0, 2}},
        {"model 0 selection grow by 1.5", {0}, {0, 1, 2}},
        {"model 0 selection grow", {0}, {0}},
        {"model 0 selection grow by -1.2", {0, 1, 2}, {0, 2}},
        {"model 0 selection component", {3, 4}, {3}},
        {"model 0 selection reset", {0, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        select(c.before);
        const std::string out = f.run(c.command);
        EXPECT_EQ(marked(kVertexSelected), c.selected);
        // The absence of "not loaded" shows the command found model 0.
        EXPECT_EQ(out.find("not loaded"), std::string::npos) << out;
    }
}

// Deleting marks the selection; undelete-all with only vertex 4 selected clears 4 and leaves
// vertex 0 deleted.
TEST_F(EditCommands, DeleteUndeleteAndDumpComponents) {
    select({0, 4});
    f.run("model 0 selection delete");
    EXPECT_EQ(marked(kVertexDeleted), (Ids{0, 4}));
    select({4});
    f.run("model 0 selection undelete-all");
    EXPECT_EQ(marked(kVertexDeleted), (Ids{0}));

    select({0, 1, 2, 3});
    // The log is cleared so that only the dump's output is held; the filter keeps the lines that
    // begin with "patch" or a digit.
    resetLog();
    f.run("model 0 selection dump-components");
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < heldLines(); ++i) {
        const std::string line = heldLine(i);
        if (line.rfind("patch", 0) == 0 || (line[0] >= '0' && line[0] <= '9'))
            lines.push_back(line);
    }
    const std::vector<std::string> expected = {"patch 1.41421356 ", "0 0 0 0", "1 0 0 0", "2 0 0 0",
                                               "3 0 0 0"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(marked(kVertexSelected), (Ids{0, 1, 2, 3}));
}

// All five vertices lie on y = -x, so the fit gives dip 45 and dip direction 0. An empty selection
// then drops the plane and counts one plane change, and a second empty fit finds no plane to drop
// and changes nothing.
TEST_F(EditCommands, FitPlaneSetsTheStatusOnlyWhenSomethingIsSelected) {
    select({0, 1, 2, 3, 4});
    f.run("model 0 selection fit-plane");
    EXPECT_STREQ(f.engine.statusText, "Fit plane: dip 45.0, dip direction 0.0");
    EXPECT_EQ(model().planeValid, 1);

    std::strcpy(f.engine.statusText, "unchanged");
    select({});
    const int drawnBefore = f.renderer.planeChanges;
    f.run("model 0 selection fit-plane");
    EXPECT_STREQ(f.engine.statusText, "unchanged");
    EXPECT_EQ(model().planeValid, 0);
    EXPECT_EQ(f.renderer.planeChanges, drawnBefore + 1)
        << "the dropped plane must leave the picture";
    f.run("model 0 selection fit-plane");
    EXPECT_EQ(f.renderer.planeChanges, drawnBefore + 1) << "no plane held, nothing to redraw";
}

// The zero matrix sends every vertex to one point, so the fit has no orientation and prints nan;
// the regex allows either sign.
TEST_F(EditCommands, FitPlaneUnderAFlatMatrixHasNoOrientation) {
    f.run("model 0 transform matrix x 0 0 0 0 y 0 0 0 0 z 0 0 0 0");
    select({0, 1, 2, 3, 4});
    f.run("model 0 selection fit-plane");
    const std::string status = f.engine.statusText;
    EXPECT_EQ(status.find("dip 0.0"), std::string::npos) << "not a level plane: " << status;
    EXPECT_THAT(status, ::testing::MatchesRegex("Fit plane: dip -?nan, dip direction -?nan"));
}

// The first recolour makes every vertex blue and sets HasColors. With colours present, alpha 128
// blends: r = 0 + 255*128/255 = 128 and b = 255 - 128 = 127.
TEST_F(EditCommands, RecolourUniformlyAndFromFiles) {
    f.run("model 0 recolor 0 0 255 255");
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(model().vertices[i].b, 255);
    EXPECT_TRUE(model().flags & HasColors);
    f.run("model 0 recolor 255 0 0 128");  // now coloured: blends halfway
    EXPECT_EQ(model().vertices[0].r, 128);
    EXPECT_EQ(model().vertices[0].b, 127);

    // Each file line is "index r g b". Index 0x2 is read as hex, index 9 is past the five
    // vertices, and index 0 is colourable although deleted. The flags undelete vertex 0 and gray
    // and delete 1, 3 and 4, leaving two vertices coloured.
    const std::string file = dir.write("c.txt", "0 1 2 3\r\n0x2 4 5 6\r\n9 9 9 9\r\n");
    model().vertexFlags[0] = kVertexDeleted;
    std::string out = f.run("model 0 recolor from " + file +
                            " undelete-colorable gray-uncolorable delete-uncolorable");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(model().vertices[2].g, 5);
    EXPECT_EQ(model().vertices[1].r, 192);
    EXPECT_EQ(marked(kVertexDeleted), (Ids{1, 3, 4}));
    EXPECT_EQ(f.lastLogLine(), "Colored 2 verts");

    // A missing file is reported in the output with its path, ending in CR LF.
    out = f.run("model 0 recolor from " + dir.file("missing.txt"));
    EXPECT_NE(
        out.find("Error while recoloring: Cannot open file: " + dir.file("missing.txt") + "\r\n"),
        std::string::npos)
        << out;
}

// Each case resets the matrix to identity and places the camera, and rotation and scale then act
// about the camera. For example, yaw 90 about (5,0,0) moves (6,0,0) to (5,0,1), and scale 2 about
// (1,1,1) moves (2,1,1) to (3,1,1).
TEST_F(EditCommands, TransformCommandsAboutTheSceneCamera) {
    const struct {
        const char* name;
        std::vector<const char*> commands;
        float camera[3];
        std::vector<float> point, expected;
    } cases[] = {
        {"explicit matrix",
         {"model 0 transform translate 3 3 3",
          "model 0 transform matrix x 1 0 0 5 y 0 1 0 0 z 0 0 1 0"},
         {0, 0, 0},
         {1, 2, 3},
         {6, 2, 3}},
        {"yaw 90", {"model 0 transform yaw 90"}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {"pitch 90", {"model 0 transform pitch 90"}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"roll 90", {"model 0 transform roll 90"}, {0, 0, 0}, {1, 0, 0}, {0, -1, 0}},
        {"yaw about the camera", {"model 0 transform yaw 90"}, {5, 0, 0}, {6, 0, 0}, {5, 0, 1}},
        {"scale 2 about the camera",
         {"model 0 transform scale 2"},
         {1, 1, 1},
         {2, 1, 1},
         {3, 1, 1}},
        {"negative scale ignored", {"model 0 transform scale -2"}, {1, 1, 1}, {2, 1, 1}, {2, 1, 1}},
        {"zero scale ignored", {"model 0 transform scale 0"}, {1, 1, 1}, {2, 1, 1}, {2, 1, 1}},
        {"translations add up",
         {"model 0 transform translate 1 0 0", "model 0 transform translate 1 0 0"},
         {0, 0, 0},
         {0, 0, 0},
         {2, 0, 0}},
        {"translate without Z does nothing",
         {"model 0 transform translate 1 2"},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0}},
        {"decimal text",
         {"model 0 transform translate 0.5 -1e1 0x10"},
         {0, 0, 0},
         {0, 0, 0},
         {0.5f, -10, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.run("model 0 transform matrix x 1 0 0 0 y 0 1 0 0 z 0 0 1 0");
        // The renderer fields are set directly, not through "camera set".
        f.renderer.x = c.camera[0];
        f.renderer.y = c.camera[1];
        f.renderer.z = c.camera[2];
        for (const char* command : c.commands) f.run(command);
        expectWorld(c.point, c.expected);
    }
}

// Rows not given become zero, while element 15 stays 1 and the 5 goes to element 12.
TEST_F(EditCommands, MatrixWithOnlyTheFirstRowZeroesTheRest) {
    f.run("model 0 transform matrix x 1 0 0 5");
    const float expected[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(model().affineMatrix[i], expected[i]) << i;
}

// Names shared by both models are paired and the rest are ignored: a, b and c map as
// (0,0,0)->(10,20,30), (1,0,0)->(10,20,28) and (0,1,0)->(10,22,30), and only0 and only1 match
// nothing.
TEST_F(EditCommands, TransformToRegistersThroughSharedPointNames) {
    f.run("model load from " + dir.write("b.off", kTwoTriangles));
    ASSERT_EQ(f.engine.models.size(), 2u);
    // Model 1's points are model 0's turned 90 degrees about Y, scaled by 2 and shifted
    // by (10, 20, 30): (x, y, z) -> (2z + 10, 2y + 20, -2x + 30).
    f.run("model 0 point a set-to 0 0 0");
    f.run("model 0 point b set-to 1 0 0");
    f.run("model 0 point c set-to 0 1 0");
    f.run("model 0 point only0 set-to 9 9 9");
    f.run("model 1 point a set-to 10 20 30");
    f.run("model 1 point b set-to 10 20 28");
    f.run("model 1 point only1 set-to -5 -5 -5");

    // Two shared names: nothing happens.
    const std::vector<float> before = world({1, 2, 3});
    f.run("model 0 transform to 1");
    EXPECT_EQ(world({1, 2, 3}), before);

    f.run("model 1 point c set-to 10 22 30");
    f.run("model 0 transform to 5");  // no such slot: nothing happens
    EXPECT_EQ(world({1, 2, 3}), before);

    // Level 2 is needed for the findBetween lines to be held; stderr is captured for the printed
    // matrix.
    resetLog();
    setLogLevel(2);
    testing::internal::CaptureStderr();
    const std::string out = f.run("model 0 transform to 1");
    const std::string err = testing::internal::GetCapturedStderr();
    // (1,2,3) -> (2*3 + 10, 2*2 + 20, -2*1 + 30) = (16, 24, 28).
    expectWorld({1, 2, 3}, {16, 24, 28});
    EXPECT_NE(err.find("model 0 transform matrix x "), std::string::npos) << err;
    EXPECT_NE(err.find("x' = "), std::string::npos) << err;
    EXPECT_EQ(out.find("findBetween"), std::string::npos) << out;  // the command prints nothing
    int pairs = 0;
    for (uint32_t i = 0; i < heldLines(); ++i) {
        const std::string line = heldLine(i);
        if (line.rfind("findBetween(): Point", 0) != 0) continue;
        ++pairs;
        EXPECT_LT(std::atof(line.substr(line.rfind('=') + 1).c_str()), 1e-4) << line;
    }
    // Three shared names give three findBetween lines, each with a residual under 1e-4.
    EXPECT_EQ(pairs, 3);

    // Composing applies the fit once more on top.
    testing::internal::CaptureStderr();
    f.run("model 0 transform to 1 compose");
    testing::internal::GetCapturedStderr();
    // (16, 24, 28) -> (2*28 + 10, 2*24 + 20, -2*16 + 30)
    expectWorld({1, 2, 3}, {66, 68, -2});
}
