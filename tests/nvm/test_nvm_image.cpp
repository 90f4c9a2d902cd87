// A camera's photograph found beside its reconstruction, and the size it teaches the
// camera.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/MessageLog.h"
#include "nvm/NvmData.h"

namespace {

const std::string kColmap = VELMO_TEST_DATA "/nvm/colmap-leuven/leuven.nvm";

std::string lastLogLine() {
    const uint32_t n = heldLines();
    return n ? heldLine(n - 1) : "";
}

TEST(NvmImage, PhotographBesideTheFileGivesTheCameraItsSize) {
    resetLog();
    setLogLevel(2);
    NvmData nvm(nullptr, nullptr);
    ASSERT_TRUE(loadNvm(nvm, kColmap.c_str(), 0)) << lastError();
    NvmCamera& camera = nvm.cameras[1];
    ASSERT_EQ(camera.fileName, "leuvenA.jpg");
    TextureInfo info;
    uint8_t* pixels = nvm.loadImage(camera, info, true);
    ASSERT_NE(pixels, nullptr) << lastLogLine();
    // COLMAP's cameras.txt: 751 x 563.
    EXPECT_EQ(camera.width, 751);
    EXPECT_EQ(camera.height, 563);
    EXPECT_EQ(info.bufferWidth, 1024u);
    EXPECT_EQ(info.bufferHeight, 1024u);
    EXPECT_EQ(camera.textureInfo.bufferWidth, 1024u);
    EXPECT_FLOAT_EQ(camera.textureInfo.sMax, 751.0f / 1024);
    std::free(pixels);

    NvmCamera& other = nvm.cameras[0];
    other.fileName = "missing.jpg";
    TextureInfo untouched;
    EXPECT_EQ(nvm.loadImage(other, untouched, false), nullptr);
    EXPECT_EQ(lastLogLine(), "Error accessing " + nvm.directory + "/missing.jpg");
    EXPECT_EQ(other.width, 0);
    EXPECT_EQ(untouched.imageWidth, 0u);
}

}  // namespace
