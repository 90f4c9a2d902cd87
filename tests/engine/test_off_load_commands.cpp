// OFF loads as command text: file names with blanks, typed and replayed from a saved
// project, and a failed reload that must not rename the data it leaves in place.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "model/ModelTypes.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

const char* const kTetra = "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 2 3\n";
const char* const kPoints = "OFF\n3 0 0\n5 5 5\n6 6 6\n7 7 7\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file name is the rest of the line, blanks included, so a colour has to come
// before "from"; after the name it is read as part of the name.
TEST(OffLoadCommands, NamesWithBlanksTakeTheRestOfTheLine) {
    ScratchDir dir;
    const std::string spaced = dir.write("old  survey 2019.off", kTetra);
    EngineFixture f;
    EXPECT_EQ(f.run("model load color 255 0 0 255 from " + spaced).find("Cannot"),
              std::string::npos);
    ASSERT_EQ(f.engine.models.size(), 1u);
    EXPECT_EQ(f.engine.models[0]->fileName, spaced);
    EXPECT_EQ(f.engine.models[0]->vertices[3].r, 255);

    const std::string out = f.run("model 0 append from " + spaced + " color 0 255 0 255");
    EXPECT_TRUE(contains(out, "Cannot load model '" + spaced +
                                  " color 0 255 0 255': 'Cannot open file: " + spaced +
                                  " color 0 255 0 255'"))
        << out;
    EXPECT_EQ(f.engine.models[0]->vertexCount, 4u);
}

TEST(OffLoadCommands, ProjectWithBlankNamesReplaysIntoTheSameSlots) {
    ScratchDir dir;
    const std::string first = dir.write("first cave.off", kTetra);
    const std::string second = dir.write("second  cave .off", kPoints);
    const std::string project = dir.file("project.txt");
    {
        EngineFixture f;
        f.run("model load from " + first);
        f.run("model load from " + second);
        ASSERT_TRUE(f.engine.saveProject(project.c_str())) << lastError();
    }
    EXPECT_TRUE(contains(readAll(project), "model 1 load from " + second + "\r\n"));
    EngineFixture g;
    g.run("exec " + project);
    ASSERT_EQ(g.engine.models.size(), 2u);
    EXPECT_EQ(g.engine.models[0]->fileName, first);
    EXPECT_EQ(g.engine.models[1]->fileName, second);
    EXPECT_EQ(g.engine.models[1]->vertexCount, 3u);
}

// A reload refused before the data is touched keeps the data and the name of the file
// it came from, so a project saved afterwards still names that file.
TEST(OffLoadCommands, RefusedReloadKeepsDataAndItsName) {
    ScratchDir dir;
    const std::string tetra = dir.write("tetra.off", kTetra);
    const std::string bad = dir.write("bad.off", "COFF \n1 0\n0 0 0 1 2 3\n");
    const std::string project = dir.file("project.txt");
    EngineFixture f;
    f.run("model load from " + tetra);
    for (const std::string& name : {bad, dir.file("missing.off")}) {
        EXPECT_TRUE(
            contains(f.run("model 0 load from " + name), "Cannot load model '" + name + "'"));
        EXPECT_EQ(f.engine.models[0]->fileName, tetra);
        EXPECT_EQ(f.engine.models[0]->vertexCount, 4u);
    }
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    EXPECT_TRUE(contains(readAll(project), "model 0 load from " + tetra + "\r\n"));
}

}  // namespace
