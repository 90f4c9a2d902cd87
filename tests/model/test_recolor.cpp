// Uniform recolouring and colour files: parsing rules, skipped lines and the options
// for vertices the file does not colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/ColorFile.h"
#include "model/Recolor.h"
#include "support/edit_mesh.h"

namespace {

using Ids = std::vector<uint32_t>;

// A comparable colour, so EXPECT_EQ checks all three channels at once and operator<< prints them
// on failure.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << c.r << ' ' << c.g << ' ' << c.b;
}

// Four vertices along x. Their colours start at 0 0 0, which the expectations below rely on for
// vertices a file leaves alone.
TestMesh fourVertices() { return TestMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}); }

Rgb colourOf(const TestMesh& mesh, uint32_t i) {
    const VertexRecord& v = mesh.model->vertices[i];
    return {v.r, v.g, v.b};
}

// Writes in binary mode so \r\n and embedded NUL bytes reach the reader unchanged.
std::string writeTemp(const std::string& name, const std::string& text) {
    const std::string path = std::string(VELMO_BINARY_DIR) + "/edit_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// The last held log line, or empty when nothing was held.
std::string lastLine() { return heldLines() ? heldLine(heldLines() - 1) : ""; }

}  // namespace

// Fields may be decimal, 0x hex or leading-zero octal: 0x10 reads as 16 and 010 as 8. As the table
// expects, colour values come back reduced to a byte (0x1ff as 255, -2 as 254), yet -1 in the last
// field skips the line.
TEST(ColorFile, ParsesOrSkipsEachLine) {
    const struct {
        const char* line;
        bool used;
        long long index;
        int r, g, b;
    } cases[] = {
        {"0 255 0 0", true, 0, 255, 0, 0},
        {"  3\t1 2 3\n", true, 3, 1, 2, 3},
        {"0x10 0 255 0", true, 16, 0, 255, 0},
        {"010 0 255 0", true, 8, 0, 255, 0},
        {"+5 -1 0x1ff 07", true, 5, 255, 255, 7},
        {"1 2 3 -2", true, 1, 2, 3, 254},
        {"1 2 3 4 extra words", true, 1, 2, 3, 4},
        {"1 2 3 4,5", true, 1, 2, 3, 4},
        {"1 2 3 4\r\n", true, 1, 2, 3, 4},
        {"-4 2 3 4", true, -4, 2, 3, 4},  // range is checked by the caller
        {"1 2 3 -1", false, 0, 0, 0, 0},
        {"1 2 3", false, 0, 0, 0, 0},
        {"1 2 3\n", false, 0, 0, 0, 0},
        {"7, 1 2 3", false, 0, 0, 0, 0},
        {"1 2x 3 4", false, 0, 0, 0, 0},
        {"1 2 3.5 4", false, 0, 0, 0, 0},
        {"0x 1 2 3", false, 0, 0, 0, 0},
        {"08 1 2 3", false, 0, 0, 0, 0},  // not octal, and not a whole token
        {"1\n2 3 4", false, 0, 0, 0, 0},  // fields do not continue past the line end
        {"", false, 0, 0, 0, 0},
        {"\r\n", false, 0, 0, 0, 0},
        {"# comment", false, 0, 0, 0, 0},
    };
    // out is zeroed, and its fields are checked only for lines parseColorLine accepts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ColorLine out{};
        ASSERT_EQ(parseColorLine(c.line, out), c.used);
        if (!c.used) continue;
        EXPECT_EQ(out.index, c.index);
        EXPECT_EQ((Rgb{out.r, out.g, out.b}), (Rgb{c.r, c.g, c.b}));
    }
}

// two_lines.txt colours vertex 0 red and vertex 2 blue. Vertices 1 and 3 get no colour, so the
// options decide their colour and whether they are deleted.
TEST(ColorFile, OptionsForUncolouredAndColouredVertices) {
    const std::string file = std::string(VELMO_TEST_DATA) + "/edit/two_lines.txt";
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, grey{192, 192, 192}, white{255, 255, 255};
    const struct {
        const char* name;
        unsigned options;
        Rgb one;
        Ids deleted;
    } cases[] = {
        {"no options", 0, white, {0, 1}},
        {"gray", GrayUncolorable, grey, {0, 1}},
        {"delete", DeleteUncolorable, white, {0, 1, 3}},
        {"undelete", UndeleteColorable, white, {1}},
        {"all three", GrayUncolorable | DeleteUncolorable | UndeleteColorable, grey, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMesh mesh = fourVertices();
        // Starting from white makes a kept colour distinguishable from one the file wrote.
        for (uint32_t i = 0; i < 4; ++i)
            mesh.model->vertices[i].r = mesh.model->vertices[i].g = mesh.model->vertices[i].b = 255;
        mesh.model->vertexFlags[0] = kVertexDeleted;  // not selected: undelete ignores selection
        // Vertex 1 gets no colour, so it stays deleted in every case, and DeleteUncolorable adds
        // only vertex 3 to the deleted set.
        mesh.model->vertexFlags[1] = kVertexDeleted | kVertexSelected;
        // Colouring from a file leaves HasColors as it was.
        const uint32_t hasColorsBefore = mesh.model->flags & HasColors;
        resetLog();
        // Level 1 holds the summary line, whose count is the number of file lines applied.
        setLogLevel(1);
        ASSERT_TRUE(recolorFromFile(*mesh.model, file.c_str(), c.options));
        setLogLevel(0);
        EXPECT_EQ(lastLine(), "Colored 2 verts");
        EXPECT_EQ(colourOf(mesh, 0), red);
        EXPECT_EQ(colourOf(mesh, 2), blue);
        EXPECT_EQ(colourOf(mesh, 1), c.one);
        EXPECT_EQ(colourOf(mesh, 3), c.one);
        EXPECT_EQ(mesh.deleted(), c.deleted);
        EXPECT_EQ(mesh.model->flags & HasColors, hasColorsBefore);
        // Each call reaches the renderer as exactly two model changes.
        EXPECT_EQ(mesh.renderer.modelChanges, 2);
    }
}

// In "bad lines skipped" only the last line applies. The others fail as follows: 1 2 3 has too few
// fields, index 4 is past the four vertices, 7, has a comma, -1 is a negative index, and a last
// field of -1 skips its line.
TEST(ColorFile, SkippedLinesWindowsLineEndsAndLongLines) {
    const struct {
        const char* name;
        std::string text;
        int applied;
        std::vector<Rgb> colours;
    } cases[] = {
        {"windows line ends",
         "0 255 0 0\r\n2 0 0 255\r\n",
         2,
         {{255, 0, 0}, {0, 0, 0}, {0, 0, 255}, {0, 0, 0}}},
        {"bad lines skipped",
         "1 2 3\n4 9 9 9\n7, 1 1 1\n-1 5 5 5\n3 1 1 -1\n1 10 20 30\n",
         1,
         {{0, 0, 0}, {10, 20, 30}, {0, 0, 0}, {0, 0, 0}}},
        {"later line wins", "2 1 1 1\n2 9 8 7\n", 2, {{0, 0, 0}, {0, 0, 0}, {9, 8, 7}, {0, 0, 0}}},
        {"octal and hex indices",
         "03 1 2 3\n0x1 4 5 6\n",
         2,
         {{0, 0, 0}, {4, 5, 6}, {0, 0, 0}, {1, 2, 3}}},
        // The 127-character piece ends inside the padding; its rest "3 7 7 7" is read as a
        // line of its own.
        {"long line split",
         "1 5 5 5" + std::string(120, ' ') + "3 7 7 7\n",
         2,
         {{0, 0, 0}, {5, 5, 5}, {0, 0, 0}, {7, 7, 7}}},
        {"empty file", "", 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"no final line end", "0 1 2 3", 1, {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    // Gives each case its own file name.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMesh mesh = fourVertices();
        const std::string path = writeTemp("colors" + std::to_string(n++) + ".txt", c.text);
        resetLog();
        setLogLevel(1);
        ASSERT_TRUE(recolorFromFile(*mesh.model, path.c_str(), 0));
        setLogLevel(0);
        EXPECT_EQ(lastLine(), "Colored " + std::to_string(c.applied) + " verts");
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(colourOf(mesh, i), c.colours[i]) << "vertex " << i;
    }
    // The CRLF data file with GrayUncolorable: vertex 2 still gets its blue and the uncoloured
    // vertex 3 turns grey.
    TestMesh mesh = fourVertices();
    const std::string crlf = std::string(VELMO_TEST_DATA) + "/edit/two_lines_crlf.txt";
    ASSERT_TRUE(recolorFromFile(*mesh.model, crlf.c_str(), GrayUncolorable));
    EXPECT_EQ(colourOf(mesh, 2), (Rgb{0, 0, 255}));
    EXPECT_EQ(colourOf(mesh, 3), (Rgb{192, 192, 192}));
}

// A NUL byte ends a colour file with an error; the lines before it count.
TEST(ColorFile, ANulByteEndsTheFile) {
    TestMesh mesh = fourVertices();
    // The length drops only the literal's final terminator and keeps the NUL inside the second
    // line. Building the string from the pointer alone would stop at that NUL.
    const char raw[] = "0 1 2 3\n1 4 5\0 6\n2 7 8 9\n";
    const std::string path = writeTemp("binary.txt", std::string(raw, sizeof raw - 1));
    EXPECT_FALSE(recolorFromFile(*mesh.model, path.c_str(), 0));
    EXPECT_EQ(std::string(lastError()),
              "Stopped reading " + path + " at a NUL byte: not a text file");
    // The first line was applied before the NUL; the third line, for vertex 2, is never read.
    EXPECT_EQ(colourOf(mesh, 0), (Rgb{1, 2, 3}));
    EXPECT_EQ(colourOf(mesh, 2), (Rgb{0, 0, 0}));
}

TEST(ColorFile, MissingFileFailsAndChangesNothing) {
    TestMesh mesh = fourVertices();
    mesh.model->vertexFlags[2] = kVertexDeleted;
    // The file cannot be opened, so neither option runs: vertex 2 stays the only deleted vertex
    // and none turns grey.
    EXPECT_FALSE(recolorFromFile(*mesh.model, "/nonexistent/colors.txt",
                                 DeleteUncolorable | GrayUncolorable));
    EXPECT_STREQ(lastError(), "Cannot open file: /nonexistent/colors.txt");
    EXPECT_EQ(mesh.deleted(), (Ids{2}));
    EXPECT_EQ(colourOf(mesh, 0), (Rgb{0, 0, 0}));
}

TEST(Recolor, BlendsOnlyColouredModelsWithPartialAlpha) {
    const struct {
        const char* name;
        bool hasColors;
        Rgba colour;
        Rgb expected;
    } cases[] = {
        {"opaque replaces", true, {0, 0, 255, 255}, {0, 0, 255}},
        {"half blends, truncating", true, {0, 0, 255, 128}, {99, 49, 128}},
        {"uncoloured model takes the colour", false, {0, 0, 255, 128}, {0, 0, 255}},
        {"zero alpha keeps", true, {0, 0, 255, 0}, {200, 100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMesh mesh = fourVertices();
        for (uint32_t i = 0; i < 4; ++i) {
            mesh.model->vertices[i].r = 200;
            mesh.model->vertices[i].g = 100;
            mesh.model->vertices[i].b = 0;
        }
        if (c.hasColors) mesh.model->flags |= HasColors;
        // With HasColors set, alpha 128 over (200, 100, 0) gives values that fit old*(255-a)/255 +
        // new*a/255, truncated. For example, 200*127/255 = 99.6 becomes 99 and 255*128/255 = 128.
        // Without HasColors the colour replaces the old one outright.
        recolorModel(*mesh.model, c.colour);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(colourOf(mesh, i), c.expected);
        // Either way the model ends with HasColors set.
        EXPECT_TRUE(mesh.model->flags & HasColors);
        EXPECT_EQ(mesh.renderer.modelChanges, 2);
    }
}
