// The OFF writer: exact text, renumbering around deleted vertices, the selection save,
// and round trips through the reader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/MessageLog.h"
#include "model/OffWriter.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "support/ScratchDir.h"

namespace {

// Binary mode keeps the bytes exactly as written, with no line-end translation.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OffWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLog();
        setLogLevel(1);
    }
    std::string path(const char* name) const { return scratch_.file(name); }

    // Four vertices, two faces (0 1 2) and (0 2 3), coloured and with normals.
    void fillSquare(velModel& model) {
        model.setFileName("square.off", false);
        model.resizeBuffers(4, 2);
        const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            VertexRecord& v = model.vertices[i];
            v.x = xy[i][0];
            v.y = xy[i][1];
            // z becomes 0.1234567, 0.2469134, 0.3703701 and 0.4938268, which show the writer's
            // six-decimal rounding, e.g. 0.123457 and 0.493827.
            v.z = 0.1234567f * static_cast<float>(i + 1);
            v.nz = 1.0f;
            v.r = static_cast<uint8_t>(60 * i);
            v.g = 7;
            v.b = 255;
        }
        model.faces[0] = {0, 1, 2};
        model.faces[1] = {0, 2, 3};
        model.flags |= HasColors | HasNormals;
        model.finishLoad();
    }

    NullRenderer renderer_;
    ScratchDir scratch_;
    const std::string dir_ = scratch_.path.string();
};

TEST_F(OffWriterTest, HeaderWordFollowsColoursAndNormals) {
    struct Case {
        uint32_t flags;
        const char* text;
    };
    // Colours go out as integers after the position, normals as six-decimal floats after the
    // colours, and the counts line ends in 0 edges.
    const Case cases[] = {
        {0, "OFF\n1 0 0\n1.000000 -2.500000 0.000000\n"},
        {HasColors, "COFF\n1 0 0\n1.000000 -2.500000 0.000000 1 2 3\n"},
        {HasNormals, "NOFF\n1 0 0\n1.000000 -2.500000 0.000000 0.000000 0.000000 1.000000\n"},
        {HasColors | HasNormals,
         "NCOFF\n1 0 0\n1.000000 -2.500000 0.000000 1 2 3 0.000000 0.000000 1.000000\n"},
    };
    for (const Case& c : cases) {
        velModel model(&renderer_);
        model.resizeBuffers(1, 0);
        model.vertices[0] = VertexRecord{1.0f, -2.5f, 0.0f, 0, 0, 1.0f, 1, 2, 3, 0};
        model.flags = Loaded | c.flags;
        ASSERT_TRUE(saveOff(model, path("out.off").c_str(), false));
        EXPECT_EQ(readWhole(path("out.off")), c.text);
    }
}

// Vertex 1 is deleted, so face 0 1 2 is dropped and face 0 2 3 is written as 0 1 2 once vertices 2
// and 3 move down to 1 and 2.
TEST_F(OffWriterTest, DeletedVertexIsLeftOutAndTheRestRenumbered) {
    velModel model(&renderer_);
    fillSquare(model);
    model.flags &= ~static_cast<uint32_t>(HasColors | HasNormals);
    model.faces[0] = {0, 2, 3};
    model.faces[1] = {0, 1, 2};
    model.vertexFlags[1] = kVertexDeleted | kVertexSelected;
    ASSERT_TRUE(saveOff(model, path("out.off").c_str(), false));
    EXPECT_EQ(readWhole(path("out.off")),
              "OFF\n3 1 0\n"
              "0.000000 0.000000 0.123457\n"
              "1.000000 1.000000 0.370370\n"
              "0.000000 1.000000 0.493827\n"
              "3 0 1 2\n");
    // Saving leaves the vertex marks as they were.
    EXPECT_EQ(model.vertexFlags[1], kVertexDeleted | kVertexSelected);
    const char* last = heldLine(heldLines() - 1);
    // The last log line reports the counts written, not those held.
    EXPECT_STREQ(last, "Saved 3 vertices & 1 triangles...");
}

// Vertices 0, 2 and 3 are selected, 2 also deleted; the selection decides, so all three are
// written and face 0 2 3 comes out as 0 1 2, while face 0 1 2 is left out because vertex 1 is not
// selected.
TEST_F(OffWriterTest, SelectionSaveWritesSelectedEvenIfDeletedAndKeepsMarks) {
    velModel model(&renderer_);
    fillSquare(model);
    model.flags &= ~static_cast<uint32_t>(HasColors | HasNormals);
    model.vertexFlags[0] = kVertexSelected;
    model.vertexFlags[2] = kVertexSelected | kVertexDeleted;
    model.vertexFlags[3] = kVertexSelected;
    ASSERT_TRUE(saveOff(model, path("out.off").c_str(), true));
    EXPECT_EQ(readWhole(path("out.off")),
              "OFF\n3 1 0\n"
              "0.000000 0.000000 0.123457\n"
              "1.000000 1.000000 0.370370\n"
              "0.000000 1.000000 0.493827\n"
              "3 0 1 2\n");
    EXPECT_EQ(model.vertexFlags[2], kVertexSelected | kVertexDeleted);
    EXPECT_EQ(model.vertexFlags[1], 0);

    for (uint32_t i = 0; i < 4; ++i) model.vertexFlags[i] = 0;
    ASSERT_TRUE(saveOff(model, path("out.off").c_str(), true));
    // With nothing selected only the header word and a zero counts line remain.
    EXPECT_EQ(readWhole(path("out.off")), "OFF\n0 0 0\n");
}

TEST_F(OffWriterTest, NcoffRoundTripKeepsPositionsColoursAndNormals) {
    velModel model(&renderer_);
    fillSquare(model);
    // A normal of (0.6, 0, -0.8) on one vertex checks that signs and the other axes survive the
    // trip.
    model.vertices[3].nx = 0.6f;
    model.vertices[3].nz = -0.8f;
    ASSERT_TRUE(saveOff(model, path("out.off").c_str(), false));
    EXPECT_EQ(readWhole(path("out.off")).substr(0, 6), "NCOFF\n");

    velModel back(&renderer_);
    ASSERT_TRUE(back.loadFile(path("out.off").c_str(), false, nullptr)) << lastError();
    ASSERT_EQ(back.vertexCount, 4u);
    ASSERT_EQ(back.faceCount, 2u);
    EXPECT_EQ(back.flags & (HasColors | HasNormals), static_cast<uint32_t>(HasColors | HasNormals));
    for (uint32_t i = 0; i < 4; ++i) {
        const VertexRecord& a = model.vertices[i];
        const VertexRecord& b = back.vertices[i];
        // 5e-7 is half of the last printed decimal, the most that six-decimal text can lose.
        EXPECT_NEAR(a.x, b.x, 5e-7);
        EXPECT_NEAR(a.z, b.z, 5e-7);
        EXPECT_NEAR(a.nx, b.nx, 5e-7);
        EXPECT_NEAR(a.nz, b.nz, 5e-7);
        EXPECT_EQ(a.r, b.r);
        EXPECT_EQ(a.g, b.g);
        EXPECT_EQ(a.b, b.b);
    }
    // Face 0 2 3 comes back intact.
    EXPECT_EQ(back.faces[1].c, 3u);
}

TEST_F(OffWriterTest, UnwritableFileIsReportedWithTheNameAsGiven) {
    velModel model(&renderer_);
    fillSquare(model);
    const std::string bad = dir_ + "/no/such/dir/out.off";
    EXPECT_FALSE(saveOff(model, bad.c_str(), false));
    // The name is reported exactly as passed, folders included.
    EXPECT_EQ(lastError(), "Cannot open file: " + bad);
    // Where /dev/full can be opened, opening succeeds but writes fail, so the save must still
    // report failure.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(saveOff(model, "/dev/full", false));  // a full disk is no success
        EXPECT_STREQ(lastError(), "Error while writing file: /dev/full");
    }
}

}  // namespace
