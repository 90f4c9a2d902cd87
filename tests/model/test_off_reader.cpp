// The OFF reader through real files: accepted variants, every refusal message, what a
// failed read leaves behind, appends and load colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/OffReader.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "support/ScratchDir.h"

namespace {

// Each test gets a freshly cleared message log and its own scratch folder; files are written there
// and read through velModel::loadFile, with a NullRenderer whose modelChanges counter the tests
// read.
class OffReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLog();
        setLogLevel(2);
    }

    std::string writeFile(const std::string& name, const std::string& text) {
        return scratch_.write(name, text);
    }

    // Matches whole held lines only, so a line that merely contains the text does not count.
    bool logHolds(const std::string& text) const {
        for (uint32_t i = 0; i < heldLines(); ++i) {
            if (text == heldLine(i)) return true;
        }
        return false;
    }

    NullRenderer renderer_;
    ScratchDir scratch_;
    // Members initialise in declaration order, so scratch_ exists before its path is read here;
    // swapping the two declarations would read an unbuilt ScratchDir.
    const std::string dir_ = scratch_.path.string();
};

// The files live in a temporary folder named with slashes, so the whole path is the
// name the messages show.
std::string format(const char* pattern, const std::string& name) {
    char text[512];
    // snprintf cuts the text at 511 characters, so pattern and name together must stay shorter
    // than that for messages to compare equal.
    std::snprintf(text, sizeof text, pattern, name.c_str());
    return text;
}

// Header "4 4 0" gives vertex, face and edge counts; the four triangles close a tetrahedron on the
// unit axes.
const char* kTetra =
    "OFF\n"
    "4 4 0\n"
    "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
    "3 0 1 2\n3 0 1 3\n3 1 2 3\n3 0 2 3\n";

// Vertex i sits at (i, 0.5, -10), written with an exponent; face i joins i, i+1 and i+2 modulo the
// vertex count, so every index is in range, e.g. with 10 vertices face 9 is 9 0 1.
std::string gridOff(unsigned vertices, unsigned faces) {
    std::string text = "OFF\n" + std::to_string(vertices) + " " + std::to_string(faces) + " 0\n";
    for (unsigned i = 0; i < vertices; ++i) text += std::to_string(i) + " 0.5 -1e1\n";
    for (unsigned i = 0; i < faces; ++i) {
        text += "3 " + std::to_string(i % vertices) + " " + std::to_string((i + 1) % vertices) +
                " " + std::to_string((i + 2) % vertices) + "\n";
    }
    return text;
}

TEST_F(OffReaderTest, LoadsEveryHeaderVariant) {
    struct Case {
        const char* text;
        uint32_t flags;  // HasColors / HasNormals after the load
        VertexRecord first;
    };
    // The COFF case has CRLF line ends and colours in automatic base (0x10 is 16, 010 is 8); the
    // last case turns 256 into 0, 257 into 1 and -1 into 255.
    const Case cases[] = {
        {"OFF\n1 0\n1 2 3\n", 0, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
        {"COFF\r\n1 0 0\r\n1 2 3 255 0x10 010\r\n", HasColors, {1, 2, 3, 0, 0, 0, 255, 16, 8, 0}},
        {"NOFF\n1 0\n1 2 3 0 0 1\n", HasNormals, {1, 2, 3, 0, 0, 1, 0, 0, 0, 0}},
        {"NCOFF\n1 0\n1 2 3 255 0 0 0 0 1\n",
         HasColors | HasNormals,
         {1, 2, 3, 0, 0, 1, 255, 0, 0, 0}},
        // Colours keep their low 8 bits; extra fields are ignored; no final line feed.
        {"COFF\n1 0\n-1.5e0 +2 .25 256 257 -1 9 9 9",
         HasColors,
         {-1.5f, 2, 0.25f, 0, 0, 0, 0, 1, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh model per case, so no flags carry over from the case before.
        velModel model(&renderer_);
        ASSERT_TRUE(model.loadFile(writeFile("v.off", c.text).c_str(), false, nullptr))
            << lastError();
        ASSERT_EQ(model.vertexCount, 1u);
        EXPECT_EQ(model.flags & (HasColors | HasNormals), c.flags);
        const VertexRecord& v = model.vertices[0];
        EXPECT_FLOAT_EQ(v.x, c.first.x);
        EXPECT_FLOAT_EQ(v.y, c.first.y);
        EXPECT_FLOAT_EQ(v.z, c.first.z);
        EXPECT_FLOAT_EQ(v.nz, c.first.nz);
        EXPECT_EQ(v.r, c.first.r);
        EXPECT_EQ(v.g, c.first.g);
        EXPECT_EQ(v.b, c.first.b);
        EXPECT_EQ(model.vertexFlags[0], 0);
        // Every case here has zero faces, and then points are shown; in the tetrahedron test, with
        // faces, ShowPoints stays off.
        EXPECT_TRUE(model.flags & ShowPoints);
    }
}

TEST_F(OffReaderTest, LoadsMeshAndLogsProgress) {
    velModel model(&renderer_);
    const std::string path = writeFile("tetra.off", kTetra);
    ASSERT_TRUE(model.loadFile(path.c_str(), false, nullptr)) << lastError();
    EXPECT_EQ(model.vertexCount, 4u);
    EXPECT_EQ(model.faceCount, 4u);
    EXPECT_EQ(model.faces[2].a, 1u);
    EXPECT_EQ(model.faces[2].c, 3u);
    EXPECT_EQ(model.flags & (Loaded | ShowFaces | ShowPoints), Loaded | ShowFaces);
    EXPECT_EQ(model.fileName, path);
    // One load, one notice to the renderer.
    EXPECT_EQ(renderer_.modelChanges, 1);
    EXPECT_TRUE(logHolds("Deleting old model data"));
    // Of the progress lines, only the vertex line carries the path.
    EXPECT_TRUE(logHolds(path + ": Reading 4 vertexes"));
    EXPECT_TRUE(logHolds("Loading 4 faces..."));
    EXPECT_TRUE(logHolds("All data loaded."));
}

// A line is a line however long: trailing fields past any buffer size are ignored, not
// read as the next vertex.
TEST_F(OffReaderTest, LongLinesStayWhole) {
    // The first vertex has colours 4 5 6 and then, past 600 spaces, extra fields 7 8 9; the face
    // line ends in a stray 5 past 1000 spaces. The second vertex reading -1 and the face's last
    // index staying 1 show the extras were dropped rather than read on.
    const std::string text = "COFF\n2 1\n1 2 3 4 5 6" + std::string(600, ' ') + "7 8 9\n" +
                             "-1 -2 -3 0 0 0\n3 0 1 1" + std::string(1000, ' ') + "5\n";
    velModel model(&renderer_);
    ASSERT_TRUE(model.loadFile(writeFile("long.off", text).c_str(), false, nullptr)) << lastError();
    ASSERT_EQ(model.vertexCount, 2u);
    EXPECT_FLOAT_EQ(model.vertices[1].x, -1.0f);
    EXPECT_EQ(model.vertices[0].b, 6);
    EXPECT_EQ(model.faces[0].c, 1u);
}

TEST_F(OffReaderTest, EmptyFileOfZeroCountsLoadsAsEmptyModel) {
    velModel model(&renderer_);
    // Zero counts load and succeed; with no faces the model shows points.
    ASSERT_TRUE(model.loadFile(writeFile("e.off", "OFF\n0 0 0\n").c_str(), false, nullptr));
    EXPECT_TRUE(model.flags & Loaded);
    EXPECT_TRUE(model.flags & ShowPoints);
    EXPECT_EQ(model.vertexCount, 0u);
}

// Every refusal: the message, and whether the model that held the tetrahedron before
// still holds it (refused before any data was touched) or is now empty.
TEST_F(OffReaderTest, RefusalsSayWhyAndKeepOrEmptyTheModel) {
    // keepsModel marks refusals made before the old model is touched. A blank line among the
    // vertices, a colour written 0.5, a face whose count asks for more indices than its line
    // holds, or an index of 3 or -1 among three vertices each fail that line and leave the model
    // empty. Cases with a null error must load instead.
    struct Case {
        const char* text;
        const char* error;  // %s is the file's name
        bool keepsModel;
    };
    // Header words must match exactly, line break included: a trailing space, lower case, or
    // counts on the same line are refused. Two vertex lines under a count of three are refused
    // before allocation, yet three whose last lacks a line feed load, as does a vertex ending in
    // "nan(".
    const Case cases[] = {
        {"", "No header in file: %s", true},
        {"OFF \n1 0\n0 0 0\n", "Wrong (C)OFF header in file: %s", true},
        {"off\n1 0\n0 0 0\n", "Wrong (C)OFF header in file: %s", true},
        {"OFF8 6 12\n", "Wrong (C)OFF header in file: %s", true},
        {"OFF\n", "No information on number of points/faces in file: %s", true},
        {"OFF\n8\n", "No information on number of points/faces in file: %s", true},
        {"OFF\n-1 0\n", "No information on number of points/faces in file: %s", true},
        // Counts the file cannot hold are refused before anything is allocated.
        {"OFF\n4000000000 4000000000\n0 0 0\n", "Too many points/faces announced in file: %s",
         true},
        {"OFF\n99999999999 0\n", "Too many points/faces announced in file: %s", true},
        {"OFF\n3 0\n0 0 0\n1 1 1\n", "Too many points/faces announced in file: %s", true},
        {"OFF\n3 0\n0 0 0\n1 1 1\n2 2 2 2 2 2 2 2 2 2 2 2 2 2", nullptr, true},
        {"OFF\n3 1\n0 0 0\n1 1 1\n2 2 2 2 2 2 2 2 2 2 2 2 2 2",
         "Premature end of file in '%s', while reading face 0 of 1", false},
        {"OFF\n4 0\n0.0 0.0 0.0\n1 1 1\n\n1.0 1.0 1.0\n",
         "Premature end of line in '%s', while reading vertex 2 of 4", false},
        {"COFF\n2 0\n0 0 0 0.5 0.5 0.5\n0 0 0 1 1 1\n",
         "Premature end of line in '%s', while reading vertex 0 of 2", false},
        {"OFF\n2 0\n0 0 0\n1 1 nan(\n", nullptr, true},
        {"OFF\n2 0\n0 0 0\n1 1 x\n", "Premature end of line in '%s', while reading vertex 1 of 2",
         false},
        {"OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n",
         "Premature end of line in '%s', while reading face 0 of 1", false},
        {"OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         "Premature end of line in '%s', while reading face 0 of 1", false},
        {"OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 -1\n",
         "Premature end of line in '%s', while reading face 0 of 1", false},
        {"OFF\n3 2\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 5\n3 0 1\n",
         "Premature end of line in '%s', while reading face 1 of 2", false},
        {"OFF\n3 2\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 5\n3 0 1 2", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        velModel model(&renderer_);
        // The tetrahedron is loaded first so each case can show whether it survived.
        ASSERT_TRUE(model.loadFile(writeFile("tetra.off", kTetra).c_str(), false, nullptr));
        const bool loaded = model.loadFile(writeFile("bad.off", c.text).c_str(), false, nullptr);
        if (!c.error) {
            EXPECT_TRUE(loaded) << lastError();
            continue;
        }
        ASSERT_FALSE(loaded);
        // Messages name the full path, folder included.
        EXPECT_EQ(lastError(), format(c.error, dir_ + "/bad.off"));
        // A kept model still holds the tetrahedron under its old name; an emptied one has no
        // vertex buffer and already carries the refused file's name.
        if (c.keepsModel) {
            EXPECT_EQ(model.vertexCount, 4u);
            EXPECT_EQ(model.faceCount, 4u);
            EXPECT_TRUE(model.flags & Loaded);
            EXPECT_EQ(model.displayName, dir_ + "/tetra.off");
        } else {
            EXPECT_EQ(model.vertexCount, 0u);
            EXPECT_EQ(model.faceCount, 0u);
            EXPECT_EQ(model.vertices, nullptr);
            EXPECT_FALSE(model.flags & Loaded);
            EXPECT_EQ(model.displayName, dir_ + "/bad.off");
        }
    }
}

TEST_F(OffReaderTest, MissingFileLeavesModelAsItWas) {
    velModel model(&renderer_);
    ASSERT_TRUE(model.loadFile(writeFile("tetra.off", kTetra).c_str(), false, nullptr));
    for (bool append : {false, true}) {
        EXPECT_FALSE(model.loadFile((dir_ + "\\missing.off").c_str(), append, nullptr));
        // Only backslashes part the name shown in messages; an append names the file
        // that failed, not the model's.
        EXPECT_EQ(lastError(), std::string("Cannot open file: missing.off"));
        EXPECT_EQ(model.vertexCount, 4u);
        EXPECT_TRUE(model.flags & Loaded);
    }
    EXPECT_FALSE(model.loadFile(dir_.c_str(), false, nullptr));  // a folder is no file
}

// The small file's faces are shifted by the 100 vertices already held, so its face 0 1 2 becomes
// 100 101 102; its vertices take the red load colour since the file has none, while the first 100
// stay uncoloured.
TEST_F(OffReaderTest, AppendOffsetsFacesAndColoursOnlyNewVertices) {
    velModel model(&renderer_);
    ASSERT_TRUE(model.loadFile(writeFile("big.off", gridOff(100, 50)).c_str(), false, nullptr));
    const Rgba red{255, 0, 0, 255};
    ASSERT_TRUE(model.loadFile(writeFile("small.off", gridOff(10, 8)).c_str(), true, &red))
        << lastError();
    EXPECT_EQ(model.vertexCount, 110u);
    EXPECT_EQ(model.faceCount, 58u);
    EXPECT_EQ(model.displayName, dir_ + "/big.off");  // an append keeps the first name
    for (uint32_t f = 50; f < 58; ++f) {
        for (uint32_t index : {model.faces[f].a, model.faces[f].b, model.faces[f].c}) {
            EXPECT_GE(index, 100u);
            EXPECT_LT(index, 110u);
        }
    }
    EXPECT_EQ(model.faces[50].a, 100u);
    EXPECT_EQ(model.vertices[99].r, 0);
    EXPECT_EQ(model.vertices[100].r, 255);
    EXPECT_EQ(model.vertices[109].r, 255);
    // Vertex 5 of the appended file, where gridOff puts x = 5.
    EXPECT_FLOAT_EQ(model.vertices[105].x, 5.0f);
}

TEST_F(OffReaderTest, AppendToEmptyModelIsAPlainLoad) {
    velModel model(&renderer_);
    const std::string path = writeFile("b.off", kTetra);
    // An append to a model with nothing loaded deletes, names and logs as a plain load does.
    ASSERT_TRUE(model.loadFile(path.c_str(), true, nullptr));
    EXPECT_EQ(model.fileName, path);
    EXPECT_EQ(model.vertexCount, 4u);
    EXPECT_TRUE(logHolds("Deleting old model data"));
}

TEST_F(OffReaderTest, AppendThatFailsMidwayEmptiesTheModel) {
    velModel model(&renderer_);
    ASSERT_TRUE(model.loadFile(writeFile("tetra.off", kTetra).c_str(), false, nullptr));
    EXPECT_FALSE(
        model.loadFile(writeFile("bad.off", "OFF\n2 0\n1 2 3\n4 5 z\n").c_str(), true, nullptr));
    EXPECT_EQ(lastError(), format("Premature end of line in '%s', while reading vertex 1 of 2",
                                  dir_ + "/bad.off"));
    // The tetrahedron that was there before the append is gone as well.
    EXPECT_EQ(model.vertexCount, 0u);
    EXPECT_FALSE(model.flags & Loaded);
}

TEST_F(OffReaderTest, LoadColourBlendsFileColoursOrReplacesThem) {
    const Rgba halfRed{255, 0, 0, 128};
    struct Case {
        const char* text;
        uint8_t r, g, b;
    };
    // With alpha 128 each channel becomes ((255 - 128) * file + 128 * load) / 255 in integer
    // arithmetic: red 32640 / 255 = 128, green 12700 / 255 = 49, blue 127. A file without colours
    // takes the load colour outright, and both cases end with HasColors set.
    const Case cases[] = {
        {"COFF\n1 0\n0 0 0 0 100 255\n", (127 * 0 + 128 * 255) / 255, (127 * 100) / 255,
         (127 * 255) / 255},
        {"OFF\n1 0\n0 0 0\n", 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        velModel model(&renderer_);
        ASSERT_TRUE(model.loadFile(writeFile("c.off", c.text).c_str(), false, &halfRed));
        EXPECT_EQ(model.vertices[0].r, c.r);
        EXPECT_EQ(model.vertices[0].g, c.g);
        EXPECT_EQ(model.vertices[0].b, c.b);
        EXPECT_TRUE(model.flags & HasColors);
    }
}

// Large enough for the two-thread split; faults in either half are found and reported
// with the index a single pass would give.
TEST_F(OffReaderTest, LargeFileSplitAcrossThreadsReportsFirstFault) {
    const unsigned n = 200000;
    std::string good = gridOff(n, n);
    velModel model(&renderer_);
    ASSERT_TRUE(model.loadFile(writeFile("g.off", good).c_str(), false, nullptr)) << lastError();
    ASSERT_EQ(model.vertexCount, n);
    // Checked on both sides of the middle, where the work is split.
    for (unsigned i : {0u, n / 2 - 1, n / 2, n - 1}) {
        EXPECT_FLOAT_EQ(model.vertices[i].x, static_cast<float>(i));
        EXPECT_EQ(model.faces[i].a, i % n);
        EXPECT_EQ(model.faces[i].c, (i + 2) % n);
    }

    // Lines counted from the first vertex line; the first one broken in file order wins.
    struct Case {
        // Line k is vertex k below n and face k - n from n on; so n/2 + 7 is vertex 100007, which
        // wins over face 3 at n + 3 though listed second, and face 99999 at n + n/2 - 1 wins over
        // face 100003.
        std::vector<unsigned> brokenLines;
        const char* error;  // %s is the file's name
    };
    const Case cases[] = {
        {{n - 3}, "Premature end of line in '%s', while reading vertex 199997 of 200000"},
        {{n + 3, n / 2 + 7},
         "Premature end of line in '%s', while reading vertex 100007 of 200000"},
        {{n + n / 2 + 1}, "Premature end of line in '%s', while reading face 100001 of 200000"},
        {{n + n / 2 + 3, n + n / 2 - 1},
         "Premature end of line in '%s', while reading face 99999 of 200000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string text = good;
        // Start of the first vertex line: just past the second line feed, after the header word
        // and the counts.
        const size_t body = text.find('\n', text.find('\n') + 1) + 1;
        for (unsigned target : c.brokenLines) {
            size_t at = body;
            for (unsigned line = 0; line < target; ++line) at = text.find('\n', at) + 1;
            // An x in place of the line's first character makes its first field unreadable.
            text[at] = 'x';
        }
        const std::string path = writeFile("g.off", text);
        EXPECT_FALSE(model.loadFile(path.c_str(), false, nullptr));
        EXPECT_EQ(lastError(), format(c.error, path));
    }
    // The last two face lines are 18 and 13 bytes and those before 23 each, so cutting 5000 bytes
    // removes faces 199999 down to 199782 plus the line feed of face 199781; that face still loads
    // without its line feed, so face 199782 is the first missing.
    const std::string cut = writeFile("g.off", good.substr(0, good.size() - 5000));
    EXPECT_FALSE(model.loadFile(cut.c_str(), false, nullptr));
    EXPECT_EQ(lastError(),
              format("Premature end of file in '%s', while reading face 199782 of 200000", cut));
}

}  // namespace
