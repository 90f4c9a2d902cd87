// Loading centre lines into a model: vertices in the model's axes, a degenerate face per
// leg, saved points per station, appends, and what a broken file leaves behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "support/SurvexDump.h"

namespace {

// The line the log holds last (the reason logged after an error message).
std::string lastLogLine() { return heldLines() ? heldLine(heldLines() - 1) : ""; }

namespace fs = std::filesystem;
using namespace survex_test;

// VELMO_TEST_DATA is a macro that holds the test data folder.
const std::string kData = std::string(VELMO_TEST_DATA) + "/survex/";

// Each test gets a folder under the system temp folder, named with the process id and removed
// after the test. It also gets a renderer for the models to be built on.
class SurvexModel : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the held log so that lastLogLine sees only this test's messages.
        resetLog();
        dir = fs::temp_directory_path() / ("velmo_svxmodel_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string make(const std::string& name, const std::string& bytes) {
        std::string p = (dir / name).string();
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path dir;
    NullRenderer renderer;
};

// A text v0.01 file: a move to station a and a draw to station b make one leg, and two name lines
// give the stations.
const std::string kFirstLeg =
    "Survex 3D Image File\nv0.01\nfirst leg\n@0\n"
    "move 0 0 0\ndraw 10 0 2\nname a 0 0 0\nname b 10 0 2\n";

void expectVertex(const velModel& m, uint32_t i, float x, float y, float z) {
    // ASSERT_LT leaves only this helper when the index is out of range; the calling test carries
    // on.
    ASSERT_LT(i, m.vertexCount);
    EXPECT_FLOAT_EQ(m.vertices[i].x, x);
    EXPECT_FLOAT_EQ(m.vertices[i].y, y);
    EXPECT_FLOAT_EQ(m.vertices[i].z, z);
}

TEST_F(SurvexModel, FirstLegGivesTwoVerticesOneLegFaceAndTwoStations) {
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(make("leg.3d", kFirstLeg).c_str(), false, nullptr)) << lastError();
    ASSERT_EQ(m.vertexCount, 2u);
    ASSERT_EQ(m.faceCount, 1u);
    expectVertex(m, 0, 0, 0, 0);
    // The file's draw 10 0 2 becomes x 0, y 2, z 10: file x goes to z, file y to x and file z to
    // y.
    expectVertex(m, 1, 0, 2, 10);  // north, up, east
    // A leg is stored as the degenerate face (new, new, previous), here (1, 1, 0).
    EXPECT_EQ(m.faces[0].a, 1u);
    EXPECT_EQ(m.faces[0].b, 1u);
    EXPECT_EQ(m.faces[0].c, 0u);
    for (uint32_t i = 0; i < 2; ++i) {
        // Every loaded vertex gets the colour 255, 0, 255 and no flags.
        EXPECT_EQ(m.vertices[i].r, 255);
        EXPECT_EQ(m.vertices[i].g, 0);
        EXPECT_EQ(m.vertices[i].b, 255);
        EXPECT_EQ(m.vertexFlags[i], 0);
    }
    // Loading sets Loaded, HasColors and ShowEdges and leaves ShowFaces, ShowPoints and HasNormals
    // clear.
    EXPECT_EQ(m.flags & (Loaded | HasColors | ShowEdges | ShowFaces | ShowPoints | HasNormals),
              Loaded | HasColors | ShowEdges);
    ASSERT_EQ(m.savedPoints.size(), 2u);
    // Station b, at file 10 0 2, is saved in the same model axes as its vertex.
    EXPECT_FLOAT_EQ(m.savedPoints["b"].x, 0);
    EXPECT_FLOAT_EQ(m.savedPoints["b"].y, 2);
    EXPECT_FLOAT_EQ(m.savedPoints["b"].z, 10);
}

TEST_F(SurvexModel, AnAppendedCentreLineStartsANewChain) {
    velModel m(&renderer);
    std::string a = make("a.3d", kFirstLeg);
    std::string b = make("b.3d",
                         "Survex 3D Image File\nv0.01\nsecond\n@0\ndraw 5 5 5\ndraw 6 6 6\n"
                         "name c 6 6 6\n");
    ASSERT_TRUE(m.loadFile(a.c_str(), false, nullptr));
    // Called with true as its second argument, the load adds to the first file's data, and the
    // model keeps the first file's name.
    ASSERT_TRUE(m.loadFile(b.c_str(), true, nullptr));
    EXPECT_EQ(m.fileName, a);
    ASSERT_EQ(m.vertexCount, 4u);
    ASSERT_EQ(m.faceCount, 2u);  // the second file's first line joins nothing
    // The second file's draws give vertices 2 and 3. Only the second draw follows a point, so its
    // face is (3, 3, 2).
    EXPECT_EQ(m.faces[1].a, 3u);
    EXPECT_EQ(m.faces[1].c, 2u);
    // Stations a and b come from the first file, plus c from the second.
    EXPECT_EQ(m.savedPoints.size(), 3u);
}

TEST_F(SurvexModel, FilesThatCannotBeReadLeaveTheModelAsItWas) {
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(make("leg.3d", kFirstLeg).c_str(), false, nullptr));
    std::string v9 = make("v9.3d", "Survex 3D Image File\nv9\nt\n@0\n");
    EXPECT_FALSE(m.loadFile(v9.c_str(), false, nullptr));
    // The message names the path and the reader's code, and the reason follows as the last log
    // line.
    EXPECT_EQ(std::string(lastError()), "Cannot open file: " + v9 + ", error code 8");
    EXPECT_EQ(lastLogLine(), "Error code 8: format version too new");
    EXPECT_EQ(m.vertexCount, 2u);
    EXPECT_TRUE(m.flags & Loaded);
    // A missing file gives the message without a code.
    std::string missing = (dir / "missing.3d").string();
    EXPECT_FALSE(m.loadFile(missing.c_str(), false, nullptr));
    EXPECT_EQ(std::string(lastError()), "Cannot open file: " + missing);
    EXPECT_EQ(m.vertexCount, 2u);
    // A directory is no data file.
    std::string folder = (dir / "folder.3d").string();
    fs::create_directories(folder);
    EXPECT_FALSE(m.loadFile(folder.c_str(), false, nullptr));
    EXPECT_EQ(std::string(lastError()), "Not a regular file: " + folder);
    EXPECT_EQ(m.vertexCount, 2u);
}

// The last draw has a word for a number. The three points before it, the two legs between them and
// station a are kept, and Loaded is set, yet loadFile still returns false.
TEST_F(SurvexModel, ABreakInTheItemsKeepsWhatWasReadAndSaysSo) {
    std::string cut = make("cut.3d",
                           "Survex 3D Image File\nv0.01\nt\n@0\n"
                           "move 0 0 0\ndraw 1 0 0\ndraw 2 0 0\nname a 1 0 0\ndraw 3 zero 0\n");
    velModel m(&renderer);
    EXPECT_FALSE(m.loadFile(cut.c_str(), false, nullptr));
    EXPECT_EQ(std::string(lastError()), "Error while reading file: " + cut + ", error code 4");
    EXPECT_EQ(lastLogLine(), "Error code 4: bad format or unexpected end of file");
    EXPECT_TRUE(m.flags & Loaded);
    EXPECT_EQ(m.vertexCount, 3u);
    EXPECT_EQ(m.faceCount, 2u);
    EXPECT_EQ(m.savedPoints.count("a"), 1u);
}

TEST_F(SurvexModel, StationNamesWithBlanksAreJoinedWithDots) {
    // Compass and CMAP give "SURVEY STATION"; a saved point's name must be one word.
    std::string path = (dir / "pltexport.3d").string();
    // The .3d name sends the Compass plot file to the centre-line reader, which must still read it
    // as Compass.
    fs::copy_file(kData + "survex-tests/pltexport.plt", path);
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(path.c_str(), false, nullptr)) << lastError();
    // Names such as "X bh" are saved as "X.bh".
    EXPECT_EQ(m.savedPoints.count("X.bh"), 1u);
    EXPECT_EQ(m.savedPoints.count("X.6a"), 1u);
    for (const auto& [name, p] : m.savedPoints)
        EXPECT_EQ(name.find(' '), std::string::npos) << name;
    EXPECT_EQ(m.faceCount, 9u);  // every D line after its M line is a leg
}

TEST_F(SurvexModel, AnyCentreLineFormIsReadWhateverTheName) {
    struct Case {
        const char* file;
        uint32_t vertices;
        size_t stations;
        const char* station;
        velGenericPoint at;  // north, up, east in metres
    };
    // pos.pos has stations only, so it gives no vertices. CMAP's feet are multiplied by 0.3048: 52
    // ft north is 15.8496 m, 3 ft down is -0.9144 m and 64 ft east is 19.5072 m.
    const Case cases[] = {
        // A position list: stations only.
        {"survex-tests/pos.pos", 0, 8, "2", {9.65f, -0.35f, -2.59f}},
        // CMAP shots in feet: A3 is 64 ft east and 52 ft north, 3 ft down.
        {"survex-tests/cmap.sht", 6, 5, "A3", {15.8496f, -0.9144f, 19.5072f}},
        {"survex-tests/cmapstn.adj", 0, 38, "PF1", {-4.02336f, 0.6096f, 0.97536f}},
        {"survex-tests/v1.3d", 16, 12, "survey.2_9a", {29.65f, 0, -2.59f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The ".3d" name sends every form to this reader.
        std::string path = (dir / "copy.3d").string();
        // One file name serves every case, so each copy must overwrite the last.
        fs::copy_file(kData + c.file, path, fs::copy_options::overwrite_existing);
        // Each case gets a fresh model, so counts do not add up across cases.
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile(path.c_str(), false, nullptr)) << lastError();
        EXPECT_EQ(m.vertexCount, c.vertices);
        EXPECT_EQ(m.savedPoints.size(), c.stations);
        ASSERT_EQ(m.savedPoints.count(c.station), 1u);
        const velGenericPoint& p = m.savedPoints[c.station];
        // Positions are compared within 1e-4 because the coordinates pass through float.
        EXPECT_NEAR(p.x, c.at.x, 1e-4);
        EXPECT_NEAR(p.y, c.at.y, 1e-4);
        EXPECT_NEAR(p.z, c.at.z, 1e-4);
    }
}

TEST_F(SurvexModel, ARealCaveLoadsWithEveryLegAndStation) {
    // cavern and dump3d must be installed.
    ASSERT_TRUE(haveSurvex());
    std::string out = (dir / "DowProv.3d").string();
    // Builds a version 8 .3d file from the survey sources.
    ASSERT_TRUE(runCavern(kData + "dowprov/svx/DowProv.svx", out, 8));
    std::string dump = runCommand("dump3d '" + out + "'");
    size_t moves = 0, lines = 0, nodes = 0;
    // Looks at the start of each line that follows a newline and counts MOVE, LINE and NODE items;
    // the dump's very first line is never examined.
    for (size_t at = 0; (at = dump.find('\n', at)) != std::string::npos; ++at) {
        moves += dump.compare(at + 1, 5, "MOVE ") == 0;
        lines += dump.compare(at + 1, 5, "LINE ") == 0;
        nodes += dump.compare(at + 1, 5, "NODE ") == 0;
    }
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(out.c_str(), false, nullptr)) << lastError();
    // Each move and each line item adds a vertex, each line item also adds a face, and each node
    // adds a station.
    EXPECT_EQ(m.vertexCount, moves + lines);
    EXPECT_EQ(m.faceCount, lines);
    EXPECT_EQ(m.savedPoints.size(), nodes);
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        // Every face is a leg between consecutive vertices, (a, a, a - 1), with a inside the
        // vertex range.
        ASSERT_EQ(m.faces[f].a, m.faces[f].b);
        ASSERT_EQ(m.faces[f].c + 1, m.faces[f].a);
        ASSERT_LT(m.faces[f].a, m.vertexCount);
    }
}

}  // namespace
