// The model block: slot rules of load and append with OFF files, save, info, display,
// saved points and normals, all as command text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "model/ModelTypes.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

// An OFF tetrahedron: the header's counts are 4 vertices, 2 triangular faces and 0 edges, so tests
// expect vertexCount 4 and faceCount 2 from it.
const char* const kTetra = "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 2 3\n";
// Three vertices and no faces; when this file is loaded first and the tetrahedron appended, the
// tetrahedron's first face moves from index 0 to index 3.
const char* const kPoints = "OFF\n3 0 0\n5 5 5\n6 6 6\n7 7 7\n";
// A COFF file whose vertices carry a colour after their coordinates; the first vertex has red 0
// and blue 255, which the blend test uses.
const char* const kColoured = "COFF\n2 0 0\n0 0 0 0 0 255\n1 1 1 0 0 255\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads the file in binary mode so the saved OFF text is compared byte for byte.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The scratch directory is declared before the members that write into it, so it exists when tetra
// and points are initialised; each test gets its own directory and engine.
class ModelSlots : public ::testing::Test {
protected:
    ScratchDir dir;
    EngineFixture f;
    std::string tetra = dir.write("tetra.off", kTetra);
    std::string points = dir.write("points.off", kPoints);
};

// Unnumbered loads fill slots 0, 1, 2 in call order, and one successful load raises the redraw
// counter from 0 to 1.
TEST_F(ModelSlots, LoadFillsSlotsInOrder) {
    f.engine.redraw = 0;
    EXPECT_FALSE(contains(f.run("model load from " + tetra), "Cannot"));
    EXPECT_EQ(f.engine.redraw, 1);
    f.run("model load from " + points);
    ASSERT_EQ(f.engine.models.size(), 2u);
    EXPECT_EQ(f.engine.models[0]->vertexCount, 4u);
    EXPECT_EQ(f.engine.models[1]->vertexCount, 3u);
    f.run("model load from " + tetra);
    ASSERT_EQ(f.engine.models.size(), 3u);
    EXPECT_EQ(f.engine.models[2]->fileName, tetra);
}

// A numbered load may name an existing slot or the one just past the end; slot 3, with only 0 and
// 1 present, is refused and adds no slot.
TEST_F(ModelSlots, NumberedLoadCreatesOnlyTheNextSlot) {
    f.run("model 0 load from " + tetra);
    f.run("model 1 load from " + points);
    ASSERT_EQ(f.engine.models.size(), 2u);
    std::string out = f.run("model 3 load from " + tetra);
    EXPECT_TRUE(contains(out, "Model 3 not loaded\r\n")) << out;
    EXPECT_EQ(f.engine.models.size(), 2u);
    // Loading again into an existing slot replaces its data.
    f.run("model 0 load from " + points);
    EXPECT_EQ(f.engine.models[0]->vertexCount, 3u);
    EXPECT_EQ(f.engine.models.size(), 2u);
}

TEST_F(ModelSlots, FailedLoadKeepsTheNewSlotEmptyAndSaysWhy) {
    std::string missing = dir.file("missing.off");
    f.engine.redraw = 0;
    std::string out = f.run("model load from " + missing);
    // The message quotes the path, then the text lastError() returns inside its own quotes.
    EXPECT_TRUE(contains(out, "Cannot load model '" + missing + "': '")) << out;
    EXPECT_TRUE(contains(out, lastError())) << out;
    // Unlike addModelFromFile below, the command keeps the slot it created, only without the
    // Loaded flag.
    ASSERT_EQ(f.engine.models.size(), 1u);
    EXPECT_FALSE(f.engine.models[0]->flags & Loaded);
    EXPECT_EQ(f.engine.redraw, 0) << "a load ends the line";
}

// Appending into empty slot 0 acts as a load and records its file name; the second append adds 4
// vertices to the 3 for 7, shifts the new face indices by 3 and keeps the first file name.
TEST_F(ModelSlots, AppendToEmptySlotIsAPlainLoadAndToALoadedOneExtendsIt) {
    f.run("model 0 append from " + points);
    ASSERT_EQ(f.engine.models.size(), 1u);
    EXPECT_EQ(f.engine.models[0]->fileName, points);
    f.run("model 0 append from " + tetra + "");
    const velModel& m = *f.engine.models[0];
    EXPECT_EQ(m.vertexCount, 7u);
    ASSERT_EQ(m.faceCount, 2u);
    EXPECT_EQ(m.faces[0].a, 3u);
    EXPECT_EQ(m.fileName, points);
}

TEST_F(ModelSlots, LoadColourOnPlainAndColouredFiles) {
    std::string coloured = dir.write("c.off", kColoured);
    f.run("model load color 255 0 0 128 from " + tetra);
    f.run("model load color 255 0 0 128 from " + coloured);
    ASSERT_EQ(f.engine.models.size(), 2u);
    const VertexRecord& plain = f.engine.models[0]->vertices[0];
    EXPECT_EQ(plain.r, 255);
    EXPECT_EQ(plain.g, 0);
    EXPECT_EQ(plain.b, 0);
    const VertexRecord& blended = f.engine.models[1]->vertices[0];
    // The plain file takes the load colour outright; the coloured one is weighted 127 for its own
    // colour and 128 for the load colour, over 255: red (127*0 + 128*255)/255 = 128, blue (127*255
    // + 0)/255 = 127.
    EXPECT_EQ(blended.r, (127 * 0 + 128 * 255) / 255);
    EXPECT_EQ(blended.b, (127 * 255 + 128 * 0) / 255);
}

// The path after from may contain blanks and is stored exactly as given.
TEST_F(ModelSlots, FileNameWithBlanks) {
    std::string spaced = dir.write("my cave.off", kTetra);
    std::string out = f.run("model load from " + spaced);
    EXPECT_FALSE(contains(out, "Cannot")) << out;
    ASSERT_EQ(f.engine.models.size(), 1u);
    EXPECT_EQ(f.engine.models[0]->fileName, spaced);
}

TEST_F(ModelSlots, SavedPoints) {
    f.run("model load from " + tetra);
    f.run("model 0 point P1 set-to 1 2 3");
    f.run("model 0 point P2 set-to 4 5 6");
    f.run("model 0 point P3 set-to 9");  // no Z: not stored
    const velModel& m = *f.engine.models[0];
    // Only P1 and P2 were stored, since P3 had no Z.
    ASSERT_EQ(m.savedPoints.size(), 2u);
    EXPECT_FLOAT_EQ(m.savedPoints.at("P1").y, 2.0f);
    f.run("model 0 point P1 delete");
    EXPECT_EQ(m.savedPoints.count("P1"), 0u);
    f.run("model 0 point P2 see");
    // see puts the renderer at the point's y and z but 3 less in x: 4 - 3 = 1.
    EXPECT_FLOAT_EQ(f.renderer.x, 4.0f - 3.0f);
    EXPECT_FLOAT_EQ(f.renderer.y, 5.0f);
    EXPECT_FLOAT_EQ(f.renderer.z, 6.0f);
}

// Info output is split into lines ending in \r\n, and its last line also reaches the log without
// the line ending.
TEST_F(ModelSlots, InfoPrintsLineByLine) {
    f.run("model load from " + tetra);
    std::string out = f.run("model 0 info");
    EXPECT_TRUE(contains(out, "Vert count 4, face count 2\r\nAffine matrix:\r\n")) << out;
    EXPECT_TRUE(contains(out, "Scales: affine 1 modelview 1\r\n")) << out;
    EXPECT_EQ(EngineFixture::lastLogLine(), "Scales: affine 1 modelview 1");
}

TEST_F(ModelSlots, DisplayAndNormals) {
    f.run("model load from " + tetra);
    velModel& m = *f.engine.models[0];
    int before = f.renderer.modelChanges;
    f.run("model 0 display points");
    // display points leaves ShowPoints as the only one of the three display flags set.
    EXPECT_EQ(m.flags & (ShowPoints | ShowFaces | ShowEdges), ShowPoints);
    f.run("model 0 display generalize");
    EXPECT_EQ(m.decimationRate, 1u);
    f.run("model 0 display");
    // Each of the three display commands counts one model change in the renderer.
    EXPECT_EQ(f.renderer.modelChanges, before + 3);
    f.run("model 0 compute-normals");
    EXPECT_TRUE(m.flags & HasNormals);
}

TEST_F(ModelSlots, StationNamesAndSplaysAreSwitchedPerModel) {
    // A Compass export with surface, duplicate and splay legs and named stations.
    f.run("model load from " + std::string(VELMO_TEST_DATA) + "/survex/survex-tests/pltexport.plt");
    f.run("model load from " + tetra);
    velModel& survey = *f.engine.models[0];
    // A freshly loaded survey starts with labels off and splays on.
    EXPECT_FALSE(survey.display.labels);
    EXPECT_TRUE(survey.display.splays);
    const int before = f.renderer.modelChanges;
    f.run("model 0 display labels");
    EXPECT_TRUE(survey.display.labels);
    // Switching labels on model 0 leaves model 1's labels as they were.
    EXPECT_FALSE(f.engine.models[1]->display.labels);
    f.run("model 0 display splays off");
    EXPECT_FALSE(survey.display.splays);
    f.run("model 0 display splays off");  // no change, nothing to recompile
    // Of the three commands since before, only the first switch of splays to off counted a change;
    // labels and the repeated off did not.
    EXPECT_EQ(f.renderer.modelChanges, before + 1) << "only the splays change the drawing";
    f.run("model 0 display labels off");
    f.run("model 0 display splays");
    EXPECT_FALSE(survey.display.labels);
    EXPECT_TRUE(survey.display.splays);
    // The choices outlive a reload of the data; the display mode is untouched.
    f.run("model 0 display labels on");
    f.run("model 0 load from " + std::string(VELMO_TEST_DATA) +
          "/survex/survex-tests/pltexport.plt");
    EXPECT_TRUE(survey.display.labels);
    EXPECT_EQ(survey.flags & (ShowPoints | ShowFaces | ShowEdges), ShowEdges);
}

TEST_F(ModelSlots, SaveWritesOffAndReportsFailure) {
    f.run("model load from " + tetra);
    std::string out = dir.file("out file.off");
    f.engine.redraw = 0;
    // A successful save prints only the echoed line and the prompt, and leaves redraw at 0.
    EXPECT_EQ(f.run("model 0 save " + out), "model 0 save " + out + "\r\n# ");
    EXPECT_EQ(f.engine.redraw, 0);
    EXPECT_EQ(readAll(out).substr(0, 10), "OFF\n4 2 0\n");

    f.run("model 0 selection save " + dir.file("sel.off"));
    // With no vertex selected, the selection file holds only a header with zero counts.
    EXPECT_EQ(readAll(dir.file("sel.off")), "OFF\n0 0 0\n");

    std::string bad = dir.file("no/such/dir/x.off");
    std::string failed = f.run("model 0 save " + bad);
    // A path into directories that do not exist makes the save fail, with the path quoted in the
    // message.
    EXPECT_TRUE(contains(failed, "Cannot save model '" + bad + "'")) << failed;
}

}  // namespace

namespace {

// Unlike the model load command, a failed addModelFromFile creates no slot, and lastError() is
// left non-empty.
TEST(EngineEntries, AddModelFromFileTakesTheNextSlotOnlyOnSuccess) {
    ScratchDir dir;
    EngineFixture f;
    EXPECT_FALSE(f.engine.addModelFromFile(dir.file("missing.off").c_str()));
    EXPECT_TRUE(f.engine.models.empty());
    EXPECT_NE(std::string(lastError()), "");
    EXPECT_TRUE(f.engine.addModelFromFile(dir.write("t.off", kTetra).c_str()));
    ASSERT_EQ(f.engine.models.size(), 1u);
    EXPECT_EQ(f.engine.models[0]->vertexCount, 4u);
}

TEST(EngineEntries, RunFormattedCapturesTheExecutingLine) {
    EngineFixture f;
    std::string out = f.engine.runFormatted("view switch %s\n", "xsect");
    // The formatted line is first reported with an Executing prefix and a plain \n, then echoed
    // with \r\n and followed by the prompt, as run output is.
    EXPECT_EQ(out, "Executing: view switch xsect\nview switch xsect\r\n# ");
    EXPECT_EQ(f.renderer.viewMode, ViewXsect);
}

}  // namespace
