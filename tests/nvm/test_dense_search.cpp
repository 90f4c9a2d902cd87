// `search dense`: re-projection of the selection into every camera, the skip rule of
// the maximum depth, the progress line every 64 cameras, the listing, and that two
// threads give the results and the log of one.
#include <gtest/gtest.h>

#include <string>

#include "ReprojectScene.h"
#include "nvm/NvmReproject.h"

namespace {

// A wall at z = 4 with three selected vertices at its middle, and cameras in a row
// along -z, each looking along +z: camera i stands at z = -0.1 i.
struct Row : ReprojectScene {
    explicit Row(unsigned cameras) {
        wall(-50, -50, 50, 50, 4);
        for (float x : {-0.1f, 0.0f, 0.1f}) vertex(x, 0, 4);
        build();
        for (uint32_t i = 4; i < model.vertexCount; ++i) model.vertexFlags[i] = kVertexSelected;
        for (unsigned i = 0; i < cameras; ++i) camera(0, 0, -0.1f * float(i), 100, 200, 100);
    }
    std::string search(unsigned threads, std::vector<std::string>& log, bool reorder = false) {
        resetLog();
        setLogLevel(2);
        std::string out;
        searchDense(model, model.nvm.get(), params, false, reorder, out, threads);
        log = logLines();
        return out;
    }
};

}  // namespace

TEST(DenseSearch, TwoThreadsGiveTheResultsAndLogOfOne) {
    Row scene(130);
    std::vector<std::string> logOne, logTwo;
    const std::string one = scene.search(1, logOne);
    std::vector<int> seenOne;
    for (const NvmCamera& c : scene.model.nvm->cameras) seenOne.push_back(c.seenCount);
    const std::string two = scene.search(2, logTwo);
    EXPECT_EQ(one, two);
    EXPECT_EQ(logOne, logTwo);
    for (size_t i = 0; i < seenOne.size(); ++i)
        EXPECT_EQ(scene.model.nvm->cameras[i].seenCount, seenOne[i]) << i;
    EXPECT_EQ(one.rfind("Selection center: 0.000000 0.000000 4.000000, radius 0.100000\r\n", 0), 0u)
        << one;
    EXPECT_NE(one.find("\r\ncam0.jpg    3 points\r\n"), std::string::npos) << one;
    EXPECT_TRUE(scene.logged("Reprojected 0 cams + 0 skipped, 130 remaining..."));
    EXPECT_TRUE(scene.logged("Reprojected 64 cams + 0 skipped, 66 remaining..."));
    EXPECT_TRUE(scene.logged("Reprojected 128 cams + 0 skipped, 2 remaining..."));
    // Each camera's lines follow its progress line, as one thread logs them.
    ASSERT_GE(logOne.size(), 3u);
    EXPECT_EQ(logOne[0], "Reprojected 0 cams + 0 skipped, 130 remaining...");
    EXPECT_EQ(logOne[1], "Rescaled parameters for reprojection: z = 0 ... 0 +/- 0.01");
    EXPECT_EQ(logOne[2], "Constructed depth map using 2 triangles");
}

TEST(DenseSearch, CamerasBeyondTheMaximumDepthAreSkipped) {
    Row scene(100);
    for (NvmCamera& c : scene.model.nvm->cameras) c.seenCount = 9;
    // Selection centre z 4, radius 0.1: with max-depth 6.05 a camera is re-projected
    // while its distance stays within 6.05 + 0.1 + 0.01, cameras 0 to 21; of those, 21
    // sees nothing (the wall is 6.1 away, beyond the maximum depth).
    scene.params.maxDepth = 6.05f;
    std::vector<std::string> log;
    const std::string out = scene.search(2, log, true);
    const NvmData& nvm = *scene.model.nvm;
    EXPECT_EQ(nvm.cameras[20].seenCount, 3);
    EXPECT_EQ(nvm.cameras[21].seenCount, 0);
    EXPECT_EQ(nvm.cameras[22].seenCount, 0);
    EXPECT_EQ(nvm.cameras[99].seenCount, 0);
    EXPECT_TRUE(scene.logged("Reprojected 22 cams + 42 skipped, 36 remaining..."));
    EXPECT_EQ(out.find("cam21.jpg"), std::string::npos);
    EXPECT_NE(out.find("cam20.jpg    3 points"), std::string::npos);
}

TEST(DenseSearch, EmptySelectionStops) {
    Row scene(3);
    for (uint32_t i = 0; i < scene.model.vertexCount; ++i) scene.model.vertexFlags[i] = 0;
    std::string out;
    EXPECT_FALSE(searchDense(scene.model, scene.model.nvm.get(), scene.params, false, false, out));
    EXPECT_EQ(out, "Selection is empty\r\n");
}
