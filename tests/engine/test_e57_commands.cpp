// E57 scans through the command language: load and append real files, and a damaged file
// refused with its reason in the command's output while the slot keeps what it held.
#include <gtest/gtest.h>

#include <string>

#include "support/EngineFixture.h"

namespace {

const std::string kData = VELMO_TEST_DATA "/e57/";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(E57Commands, LoadAppendAndADamagedFileThatLosesNothing) {
    EngineFixture f;
    EXPECT_FALSE(contains(f.run("model load from " + kData + "A_B.e57"), "Cannot"));
    ASSERT_EQ(f.engine.models.size(), 1u);
    const uint32_t scans = f.engine.models[0]->vertexCount;
    EXPECT_GT(scans, 0u);
    EXPECT_FALSE(contains(f.run("model 0 append from " + kData + "bunnyInt19.e57"), "Cannot"));
    EXPECT_EQ(f.engine.models[0]->vertexCount, scans + 30571u);

    const std::string out = f.run("model 0 append from " + kData + "bad-crc.e57");
    EXPECT_TRUE(contains(out, "Cannot") && contains(out, "checksum")) << out;
    EXPECT_EQ(f.engine.models[0]->vertexCount, scans + 30571u);
}

}  // namespace
