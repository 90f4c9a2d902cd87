// The PLY model reader, from files we write here in every encoding and from files
// written by CloudCompare, MeshLab, Blender and trimesh.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "support/ScratchDir.h"

namespace {

// Fixture files live under the test data root given at build time; paths are joined by plain
// concatenation, so this prefix ends in a slash.
const std::string kData = std::string(VELMO_TEST_DATA) + "/ply/";

// One vertex as the writer emits it, in header order: three 4-byte floats, then three one-byte
// colour channels.
struct Vtx {
    float x, y, z;
    uint8_t r, g, b;
};

// Eight corners of a unit cube, each with its own colour, and its twelve triangles.
const std::vector<Vtx> kCube = {
    {0, 0, 0, 10, 20, 30},    {1, 0, 0, 40, 50, 60},    {1, 1, 0, 70, 80, 90},
    {0, 1, 0, 100, 110, 120}, {0, 0, 1, 130, 140, 150}, {1, 0, 1, 160, 170, 180},
    {1, 1, 1, 190, 200, 210}, {0, 1, 1, 220, 230, 240},
};
// Each triangle indexes into kCube, two per cube side. The reader must keep them index for index.
const std::vector<std::vector<int>> kCubeFaces = {
    {0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
    {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7},
};

// Writes a PLY of positions and colours (named red/green/blue or r/g/b) and faces, with
// optional elements before the vertices, in the requested encoding.
struct PlyWriter {
    // Copied verbatim into the header, and it also picks the body encoding. "ascii" writes text,
    // "binary_big_endian" reverses bytes in put, and any other value writes bytes in host order.
    std::string format = "ascii";
    // Property names for the three colour channels. Tests switch them to r/g/b to check that both
    // spellings are read.
    std::string colourNames[3] = {"red", "green", "blue"};
    // When set, a camera element holding a list property and a marker element are written ahead of
    // the vertices, so the reader must step over rows it does not use.
    bool extraBefore = false;

    // Appends the n bytes at p. For big-endian they go last to first, so an int32 of 1 on a
    // little-endian host is written 00 00 00 01. The other binary format keeps host order, so it
    // matches its header only on a little-endian host.
    void put(std::string& out, const void* p, size_t n) const {
        const char* c = static_cast<const char*>(p);
        if (format == "binary_big_endian") {
            for (size_t i = n; i-- > 0;) out.push_back(c[i]);
        } else {
            out.append(c, n);
        }
    }

    // The header is built first and the body after it, in element order: optional extras, then
    // vertices, then faces. The two are joined at the end.
    std::string write(const std::vector<Vtx>& vs, const std::vector<std::vector<int>>& fs) const {
        std::string h = "ply\nformat " + format + " 1.0\ncomment made by the test\n";
        // Camera rows hold a double, a uchar-counted list of ints and a short. Marker rows hold a
        // single uchar.
        if (extraBefore)
            h += "element camera 2\nproperty double f\nproperty list uchar int ids\nproperty short "
                 "k\n"
                 "element marker 3\nproperty uchar m\n";
        // The vertex count is taken from vs, so an empty vector gives "element vertex 0" and no
        // vertex rows.
        h += "element vertex " + std::to_string(vs.size()) +
             "\nproperty float x\nproperty float y\n"
             "property float z\n";
        for (const std::string& c : colourNames) h += "property uchar " + c + "\n";
        h += "element face " + std::to_string(fs.size()) +
             "\nproperty list uchar int vertex_indices\n"
             "end_header\n";
        std::string d;
        bool ascii = format == "ascii";
        if (extraBefore) {
            if (ascii) {
                // First camera row: f=1.5, a list of 3 ids (7 8 9), k=-2. Second row: f=2.5, an
                // empty list, k=4. Then three marker rows: 1, 2 and 3.
                d += "1.5 3 7 8 9 -2\n2.5 0 4\n1\n2\n3\n";
            } else {
                // Each camera row is f (8 bytes), a count byte, n ints and a short. Row 0 is
                // 8+1+12+2 = 23 bytes; row 1 has an empty list and is 8+1+2 = 11 bytes.
                for (int i = 0; i < 2; ++i) {
                    double f = 1.5 + i;
                    uint8_t n = i == 0 ? 3 : 0;
                    int32_t ids[3] = {7, 8, 9};
                    int16_t k = -2;
                    put(d, &f, 8);
                    put(d, &n, 1);
                    for (int j = 0; j < n; ++j) put(d, &ids[j], 4);
                    put(d, &k, 2);
                }
                // The three marker values are single bytes, so byte order does not touch them.
                d += "\x01\x02\x03";
            }
        }
        for (const Vtx& v : vs) {
            if (ascii) {
                char line[128];
                // %g prints the cube's 0 and 1 coordinates exactly. The uint8 colours are promoted
                // to int for %d.
                std::snprintf(line, sizeof line, "%g %g %g %d %d %d\n", v.x, v.y, v.z, v.r, v.g,
                              v.b);
                d += line;
            } else {
                put(d, &v.x, 4);
                put(d, &v.y, 4);
                put(d, &v.z, 4);
                // Colour bytes are appended one each without put, since single bytes have no
                // order.
                d += static_cast<char>(v.r);
                d += static_cast<char>(v.g);
                d += static_cast<char>(v.b);
            }
        }
        for (const auto& f : fs) {
            if (ascii) {
                // A face row is its entry count followed by its indices, so the quad {0,1,2,3}
                // becomes "4 0 1 2 3".
                d += std::to_string(f.size());
                for (int i : f) d += " " + std::to_string(i);
                d += "\n";
            } else {
                // The list count is one byte, matching "list uchar int" in the header. Every face
                // in these tests has at most four entries.
                d += static_cast<char>(f.size());
                for (int i : f) {
                    // Indices are narrowed to int32 to match the header's int type, so -1 is
                    // written as its 32-bit two's-complement pattern.
                    int32_t v = i;
                    put(d, &v, 4);
                }
            }
        }
        return h + d;
    }
};

// Looks for an exact whole-line match among the held log lines. Tests use it to read the reader's
// "N faces actually imported" summary.
bool logHas(const std::string& text) {
    for (uint32_t i = 0; i < heldLines(); ++i)
        if (text == heldLine(i)) return true;
    return false;
}

class PlyReader : public ::testing::Test {
protected:
    // Each test starts with an empty log at level 1, so the summaries it checks come from its own
    // loads. Looping tests repeat both steps per case.
    void SetUp() override {
        resetLog();
        setLogLevel(1);
    }
    // Returns the path the scratch directory gives back, which is passed straight to loadFile.
    std::string make(const std::string& name, const std::string& bytes) {
        return scratch.write(name, bytes);
    }
    ScratchDir scratch;
    NullRenderer renderer;
};

// Vertices first through first+7 must equal kCube exactly, colours included, with flags all zero.
// Exact float comparison holds because the coordinates are 0 or 1.
void expectCube(const velModel& m, uint32_t first = 0) {
    ASSERT_GE(m.vertexCount, first + kCube.size());
    for (size_t i = 0; i < kCube.size(); ++i) {
        const VertexRecord& v = m.vertices[first + i];
        EXPECT_EQ(v.x, kCube[i].x);
        EXPECT_EQ(v.y, kCube[i].y);
        EXPECT_EQ(v.z, kCube[i].z);
        EXPECT_EQ(v.r, kCube[i].r) << i;
        EXPECT_EQ(v.g, kCube[i].g);
        EXPECT_EQ(v.b, kCube[i].b);
        EXPECT_EQ(m.vertexFlags[first + i], 0);
    }
}

// The same cube is written in each encoding and colour spelling, and every variant must load to
// identical records.
TEST_F(PlyReader, EveryEncodingAndColourSpellingLoadsTheSameCube) {
    struct Case {
        const char* format;
        bool shortColourNames;
        bool extraBefore;
    };
    const Case cases[] = {
        {"ascii", false, false},
        {"binary_little_endian", false, false},
        {"binary_big_endian", false, false},
        {"ascii", true, false},
        {"binary_little_endian", true, false},
        // Elements the reader does not use, ahead of the vertices, are stepped over.
        {"ascii", false, true},
        {"binary_little_endian", false, true},
        {"binary_big_endian", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.shortColourNames ? " rgb" : "") +
                     (c.extraBefore ? " extra" : ""));
        resetLog();
        setLogLevel(1);
        PlyWriter w;
        w.format = c.format;
        w.extraBefore = c.extraBefore;
        if (c.shortColourNames)
            w.colourNames[0] = "r", w.colourNames[1] = "g", w.colourNames[2] = "b";
        std::string path = make("cube.ply", w.write(kCube, kCubeFaces));
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile(path.c_str(), false, nullptr)) << lastError();
        EXPECT_EQ(m.vertexCount, 8u);
        ASSERT_EQ(m.faceCount, 12u);
        expectCube(m);
        for (size_t j = 0; j < kCubeFaces.size(); ++j) {
            EXPECT_EQ(m.faces[j].a, uint32_t(kCubeFaces[j][0]));
            EXPECT_EQ(m.faces[j].b, uint32_t(kCubeFaces[j][1]));
            EXPECT_EQ(m.faces[j].c, uint32_t(kCubeFaces[j][2]));
        }
        // Of these four bits, Loaded, HasColors and ShowFaces must be set. HasNormals must be
        // clear, because the written file holds no normals.
        EXPECT_EQ(m.flags & (Loaded | HasColors | HasNormals | ShowFaces),
                  Loaded | HasColors | ShowFaces);
        EXPECT_TRUE(logHas("12 faces actually imported from PLY"));
    }
}

TEST_F(PlyReader, FacesThatAreNotTrianglesOfTheFileAreKeptEmpty) {
    // A quad, an index equal to the vertex count, a negative index, then two good faces.
    std::vector<std::vector<int>> faces = {{0, 1, 2, 3}, {0, 1, 8}, {-1, 0, 1},
                                           {4, 5, 6},    {1, 2},    {3, 2, 1}};
    // The quad, the index equal to vertexCount (8), the negative index and the two-entry face
    // (slots 0, 1, 2 and 4) are each kept as (0, 0, 0), so faceCount stays 6 while the log counts
    // only the 2 real triangles.
    for (const char* format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
        SCOPED_TRACE(format);
        resetLog();
        PlyWriter w;
        w.format = format;
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile(make("faces.ply", w.write(kCube, faces)).c_str(), false, nullptr));
        ASSERT_EQ(m.faceCount, 6u);
        for (uint32_t j : {0u, 1u, 2u, 4u}) {
            EXPECT_EQ(m.faces[j].a, 0u);
            EXPECT_EQ(m.faces[j].b, 0u);
            EXPECT_EQ(m.faces[j].c, 0u);
        }
        EXPECT_EQ(m.faces[3].a, 4u);
        EXPECT_EQ(m.faces[5].c, 1u);
        EXPECT_TRUE(logHas("2 faces actually imported from PLY"));
    }
    // Faces with no vertex to point at are not kept, not even as (0, 0, 0).
    resetLog();
    // One model is reused for the next two loads. Each load has append false, so each replaces
    // what the previous load stored.
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(make("novertex.ply",
                                "ply\nformat ascii 1.0\nelement face 2\n"
                                "property list uchar int vertex_indices\nend_header\n"
                                "3 0 1 2\n3 2 1 0\n")
                               .c_str(),
                           false, nullptr));
    EXPECT_EQ(m.vertexCount, 0u);
    EXPECT_EQ(m.faceCount, 0u);
    EXPECT_TRUE(logHas("0 faces actually imported from PLY"));

    // A second vertex element is not read over the first.
    ASSERT_TRUE(m.loadFile(make("twice.ply",
                                "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                "property float y\nproperty float z\nelement face 1\n"
                                "property list uchar int vertex_indices\nelement vertex 1\n"
                                "property float x\nend_header\n0 0 0\n1 0 0\n0 1 0\n"
                                "3 0 1 2\n7\n")
                               .c_str(),
                           false, nullptr));
    // The header's second vertex element comes after the faces. Its single row "7" must leave the
    // three vertices read first, and the face indices into them, unchanged.
    EXPECT_EQ(m.vertexCount, 3u);
    ASSERT_EQ(m.faceCount, 1u);
    EXPECT_EQ(m.faces[0].c, 2u);
}

TEST_F(PlyReader, AppendOffsetsFacesAndColoursOnlyTheNewVertices) {
    PlyWriter w;
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(make("a.ply", w.write(kCube, kCubeFaces)).c_str(), false, nullptr));
    std::vector<Vtx> four(kCube.begin(), kCube.begin() + 4);
    w.format = "binary_little_endian";
    // Appending with a colour: the new vertices must take this red rather than the file's colours,
    // while the earlier cube keeps its own.
    Rgba red{255, 0, 0, 255};
    ASSERT_TRUE(
        m.loadFile(make("b.ply", w.write(four, {{0, 1, 2}, {0, 2, 3}})).c_str(), true, &red));
    EXPECT_EQ(m.vertexCount, 12u);
    ASSERT_EQ(m.faceCount, 14u);
    // New face indices are offset by the 8 vertices already held, so {0,1,2} becomes {8,9,10} and
    // the third corner of {0,2,3} becomes 3+8 = 11.
    EXPECT_EQ(m.faces[12].a, 8u);
    EXPECT_EQ(m.faces[12].b, 9u);
    EXPECT_EQ(m.faces[13].c, 11u);
    expectCube(m);  // the first file's vertices keep their colours
    for (uint32_t i = 8; i < 12; ++i) {
        EXPECT_EQ(m.vertices[i].r, 255);
        EXPECT_EQ(m.vertices[i].g, 0);
    }
}

TEST_F(PlyReader, NormalsAreReadOnlyWhenTheFileHasThem) {
    // Coordinates are doubles and normals are floats, so the reader must convert both property
    // types into the vertex record.
    const std::string withNormals =
        "ply\nformat ascii 1.0\nelement vertex 2\nproperty double x\nproperty double y\n"
        "property double z\nproperty float nx\nproperty float ny\nproperty float nz\nend_header\n"
        "1 2 3 0 0 1\n4 5 6 0.6 0.8 0\n";
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(make("n.ply", withNormals).c_str(), false, nullptr));
    EXPECT_TRUE(m.flags & HasNormals);
    EXPECT_FALSE(m.flags & HasColors);
    // This file has vertices but no face element, and the model is then set to show points.
    EXPECT_TRUE(m.flags & ShowPoints);
    EXPECT_FLOAT_EQ(m.vertices[1].nx, 0.6f);
    EXPECT_FLOAT_EQ(m.vertices[1].ny, 0.8f);
    EXPECT_EQ(m.vertices[1].z, 6.0f);

    PlyWriter w;
    // Reloading without append replaces the two-point model with the cube, and HasNormals must
    // drop with it.
    ASSERT_TRUE(m.loadFile(make("c.ply", w.write(kCube, kCubeFaces)).c_str(), false, nullptr));
    // A mesh without normals gets them for shading, but the file did not hold them.
    EXPECT_FALSE(m.flags & HasNormals);
    const VertexRecord& v = m.vertices[0];
    // Normals computed for shading are unit length, even though the flag says the file gave none.
    EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-5f);
}

TEST_F(PlyReader, BadFilesKeepTheOldModelOrReportTheBreak) {
    PlyWriter w;
    w.format = "binary_little_endian";
    const std::string good = w.write(kCube, kCubeFaces);
    struct Case {
        const char* name;
        std::string bytes;
        bool keepsOldModel;  // refused before the model is touched
        const char* reason;  // logged on the line after the message
    };
    // The first five cases are refused during header or size checks, so the earlier cube survives.
    // The last two fail while reading rows, after the model was emptied. For example, 4000000000
    // vertices of 4 bytes each cannot fit in the 4 data bytes given.
    const Case cases[] = {
        {"not ply", "solid cube\nfacet\n", true, "first line is not \"ply\""},
        {"no end_header", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", true,
         "header has no end_header line"},
        {"unknown format", "ply\nformat binary_middle_endian 1.0\nend_header\n", true,
         "unknown format"},
        {"unknown type",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float128 x\nend_header\n1\n", true,
         "bad property type"},
        {"count beyond the data",
         "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\n"
         "property float x\nend_header\nabcd",
         true, "element counts beyond the data"},
        {"cut inside the faces", good.substr(0, good.size() - 5), false,
         "bad or missing list entry"},
        {"text in a number",
         "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n1 2 3\n4 five 6\n",
         false, "bad number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile(make("good.ply", good).c_str(), false, nullptr));
        std::string path = make("bad.ply", c.bytes);
        EXPECT_FALSE(m.loadFile(path.c_str(), false, nullptr));
        // lastError carries the headline, while the log holds that headline followed by the
        // specific reason as its last two lines.
        EXPECT_EQ(std::string(lastError()), "Unable to read PLY file: " + path);
        ASSERT_GE(heldLines(), 2u);
        EXPECT_EQ(std::string(heldLine(heldLines() - 2)), "Unable to read PLY file: " + path);
        EXPECT_EQ(std::string(heldLine(heldLines() - 1)), c.reason);
        if (c.keepsOldModel) {
            EXPECT_EQ(m.vertexCount, 8u);
            EXPECT_TRUE(m.flags & Loaded);
        } else {
            EXPECT_EQ(m.vertexCount, 0u);
            EXPECT_FALSE(m.flags & Loaded);
        }
    }
    velModel m(&renderer);
    // A missing file fails before any parsing, with its own message instead of the "Unable to read
    // PLY file" pair.
    EXPECT_FALSE(m.loadFile("/nonexistent/dir/x.PLY", false, nullptr));
    EXPECT_STREQ(lastError(), "Cannot open file: /nonexistent/dir/x.PLY");
}

// The same mesh as written by trimesh (binary and ASCII, with per-face texture
// coordinates and colours after the indices) and by CloudCompare (big-endian).
TEST_F(PlyReader, OneMeshFromThreeWritersLoadsAlike) {
    velModel ref(&renderer);
    // The trimesh binary file is the reference that the ASCII and big-endian copies are compared
    // against.
    ASSERT_TRUE(ref.loadFile((kData + "fuze.ply").c_str(), false, nullptr)) << lastError();
    ASSERT_EQ(ref.vertexCount, 502u);
    ASSERT_EQ(ref.faceCount, 1000u);
    EXPECT_TRUE(logHas("1000 faces actually imported from PLY"));
    for (const char* other : {"fuze_ascii.ply", "fuze_cc_be.ply"}) {
        SCOPED_TRACE(other);
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile((kData + other).c_str(), false, nullptr)) << lastError();
        ASSERT_EQ(m.vertexCount, ref.vertexCount);
        ASSERT_EQ(m.faceCount, ref.faceCount);
        for (uint32_t i = 0; i < m.vertexCount; ++i) {
            EXPECT_NEAR(m.vertices[i].x, ref.vertices[i].x, 1e-6);
            EXPECT_NEAR(m.vertices[i].z, ref.vertices[i].z, 1e-6);
            EXPECT_EQ(m.vertices[i].g, ref.vertices[i].g);
        }
        // Faces are compared as raw records, so every index must match exactly, with no tolerance.
        EXPECT_EQ(0, std::memcmp(m.faces, ref.faces, sizeof(FaceRecord) * m.faceCount));
    }
}

TEST_F(PlyReader, FilesFromOtherProgramsWithUnusualShapes) {
    {
        // MeshLab: normals, colours with alpha and a quality value; face colours.
        velModel ml(&renderer), cc(&renderer);
        ASSERT_TRUE(ml.loadFile((kData + "tetra_ml.ply").c_str(), false, nullptr)) << lastError();
        ASSERT_TRUE(cc.loadFile((kData + "tetra_cc_be.ply").c_str(), false, nullptr))
            << lastError();
        // Both writers supply colours and normals, so both flags must be set whatever the byte
        // order or extra properties.
        EXPECT_EQ(ml.flags & (HasColors | HasNormals), HasColors | HasNormals);
        EXPECT_EQ(cc.flags & (HasColors | HasNormals), HasColors | HasNormals);
        ASSERT_EQ(ml.faceCount, 4u);
        ASSERT_EQ(cc.faceCount, 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(ml.vertices[i].x, cc.vertices[i].x, 1e-5);
            EXPECT_NEAR(ml.vertices[i].y, cc.vertices[i].y, 1e-5);
            EXPECT_EQ(ml.vertices[i].r, cc.vertices[i].r);
        }
    }
    {
        // A face element whose list is called "vertex_index": no face is imported.
        resetLog();
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile((kData + "metadata.ply").c_str(), false, nullptr)) << lastError();
        EXPECT_EQ(m.vertexCount, 4u);
        EXPECT_EQ(m.faceCount, 2u);
        // With the list named "vertex_index", faces are still counted but stored as zeros, so the
        // sum of face 1's corners is 0.
        EXPECT_EQ(m.faces[1].a + m.faces[1].b + m.faces[1].c, 0u);
        EXPECT_TRUE(logHas("0 faces actually imported from PLY"));
    }
    {
        // An extra element of list properties after the vertices.
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile((kData + "points_ascii_with_lists.ply").c_str(), false, nullptr));
        EXPECT_EQ(m.vertexCount, 5u);
        EXPECT_EQ(m.faceCount, 0u);
    }
    {
        // Not a PLY file at all, though named like one.
        velModel m(&renderer);
        // A file named .ply that is not PLY must fail, and a model that never loaded stays without
        // the Loaded flag.
        EXPECT_FALSE(m.loadFile((kData + "mangle_polygon.ply").c_str(), false, nullptr));
        EXPECT_FALSE(m.flags & Loaded);
    }
}

}  // namespace
