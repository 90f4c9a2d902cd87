// `model N nvm ...` and NVM files as models, as command text: loading and its failures,
// the sparse points as vertices, and camera browsing with its exact output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/ModelTypes.h"
#include "nvm/NvmData.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

const std::string kColmap = VELMO_TEST_DATA "/nvm/colmap-leuven/leuven.nvm";
const std::string kVisualSfm = VELMO_TEST_DATA "/nvm/visualsfm/model.nvm";
const char* const kPoints = "OFF\n3 0 0\n5 5 5\n6 6 6\n7 7 7\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class NvmCommands : public ::testing::Test {
protected:
    ScratchDir dir;
    EngineFixture f;
    velModel& model(size_t i) { return *f.engine.models[i]; }
};

TEST_F(NvmCommands, NvmFileLoadsAsAModelWithItsReconstruction) {
    EXPECT_FALSE(contains(f.run("model load from " + kColmap), "Cannot"));
    ASSERT_EQ(f.engine.models.size(), 1u);
    velModel& m = model(0);
    EXPECT_EQ(m.vertexCount, 305u);
    EXPECT_EQ(m.faceCount, 0u);
    EXPECT_EQ(m.flags & (Loaded | ShowPoints | HasColors), unsigned(Loaded | ShowPoints | HasColors));
    // First point: 17.0339 -1.83714 45.9528, colour 101 80 59.
    EXPECT_NEAR(m.vertices[0].x, 17.033914, 1e-5);
    EXPECT_EQ(m.vertices[0].r, 101);
    EXPECT_EQ(m.vertices[0].b, 59);
    ASSERT_TRUE(m.nvm);
    EXPECT_EQ(m.nvm->owner, &m);
    EXPECT_EQ(m.nvm->count, 2u);
    EXPECT_EQ(m.nvm->path, kColmap);
    EXPECT_GE(f.renderer.modelChanges, 1);
}

// An append adds the points after the old vertices and keeps the first reconstruction.
TEST_F(NvmCommands, AppendKeepsTheModelsReconstruction) {
    f.run("model load from " + kColmap);
    const NvmData* first = model(0).nvm.get();
    f.run("model 0 append from " + kVisualSfm);
    EXPECT_EQ(model(0).vertexCount, 305u + 853u);
    EXPECT_EQ(model(0).nvm.get(), first);
    // A plain load replaces the data but still keeps the attached reconstruction.
    f.run("model 0 load from " + kVisualSfm);
    EXPECT_EQ(model(0).vertexCount, 853u);
    EXPECT_EQ(model(0).nvm.get(), first);
}

TEST_F(NvmCommands, NvmLoadReplacesAndAFailedOneLeavesNone) {
    f.run("model load from " + dir.write("p.off", kPoints));
    f.run("model 0 nvm load 0 from " + kVisualSfm);
    ASSERT_TRUE(model(0).nvm);
    EXPECT_EQ(model(0).nvm->count, 22u);
    EXPECT_EQ(model(0).nvm->renderer, &f.renderer);
    EXPECT_EQ(model(0).vertexCount, 3u);
    const std::string out = f.run("model 0 nvm load 1 from " + kVisualSfm);
    EXPECT_TRUE(contains(out, "Cannot load " + kVisualSfm + ": Suspicious camera count (0)\r\n")) << out;
    EXPECT_FALSE(model(0).nvm);
    const std::string missing = dir.file("none.nvm");
    EXPECT_TRUE(contains(f.run("model 0 nvm load 0 from " + missing), "Cannot open " + missing));
}

// A refused NVM file leaves the model as it was: nothing was read into it.
TEST_F(NvmCommands, RefusedNvmModelLoadLeavesTheModel) {
    f.run("model load from " + dir.write("p.off", kPoints));
    const std::string bad = dir.write("bad.nvm", "NVM_V3\n1\nc.jpg 1 1 0 0 0 0 0 0\n1\n0 0 0 1 2 3 1 5 0 1 1\n");
    const std::string out = f.run("model 0 load from " + bad);
    EXPECT_TRUE(contains(out, "Cannot load model '" + bad + "': 'Cannot load " + bad +
                                  ": Incomprehensible point data - camera index out of range (0)'"))
        << out;
    EXPECT_EQ(model(0).vertexCount, 3u);
    EXPECT_FALSE(model(0).nvm);
}

}  // namespace
