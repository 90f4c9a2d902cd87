// A camera's photograph: where it is found (beside the file, by its last name component
// when the file names it as another machine saw it, or in images/), the size read from
// its frame header at load, and measurements written relative to the image centre moved
// to the top-left convention once that size is known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/MessageLog.h"
#include "nvm/NvmData.h"
#include "nvm/PhotoLookup.h"
#include "support/ScratchDir.h"

namespace {

const std::string kData = VELMO_TEST_DATA;
const std::string kColmap = kData + "/nvm/colmap-leuven/leuven.nvm";
const std::string kSmallJpeg = kData + "/jpeg/video-001.jpeg";  // 150 x 103

std::string lastLogLine() {
    const uint32_t n = heldLines();
    return n ? heldLine(n - 1) : "";
}

bool logged(const std::string& line) {
    for (uint32_t i = 0; i < heldLines(); ++i)
        if (heldLine(i) == line) return true;
    return false;
}

// SOI, a baseline frame header of the size and EOI: all the probe reads.
std::string frameHeaderOnly(unsigned width, unsigned height) {
    const char bytes[] = {'\xFF',
                          '\xD8',
                          '\xFF',
                          '\xC0',
                          0,
                          11,
                          8,
                          char(height >> 8),
                          char(height & 0xFF),
                          char(width >> 8),
                          char(width & 0xFF),
                          1,
                          1,
                          0x11,
                          0,
                          '\xFF',
                          '\xD9'};
    return std::string(bytes, sizeof bytes);
}

class NvmImage : public ::testing::Test {
protected:
    void SetUp() override {
        resetLog();
        setLogLevel(2);
    }
    void copyIn(const std::string& from, const std::string& name) {
        std::filesystem::create_directories((dir.path / name).parent_path());
        std::filesystem::copy_file(from, dir.path / name);
    }
    bool load(const std::string& text) {
        const std::string file = dir.write("r.nvm", text);
        return loadNvm(nvm, file.c_str(), 0);
    }
    ScratchDir dir;
    NvmData nvm{nullptr, nullptr};
};

TEST_F(NvmImage, PhotographBesideTheFileGivesTheCameraItsSize) {
    ASSERT_TRUE(loadNvm(nvm, kColmap.c_str(), 0)) << lastError();
    NvmCamera& camera = nvm.cameras[1];
    ASSERT_EQ(camera.fileName, "leuvenA.jpg");
    // Known from the frame header at load, before any decode (COLMAP's cameras.txt says
    // 751 x 563).
    EXPECT_EQ(camera.photoPath, nvm.directory + "/leuvenA.jpg");
    EXPECT_EQ(camera.width, 751);
    EXPECT_EQ(camera.height, 563);
    EXPECT_TRUE(logged("Photographs found and measured: 2 of 2"));
    EXPECT_TRUE(logged("Measurements are from the image's top-left corner"));
    TextureInfo info;
    uint8_t* pixels = nvm.loadImage(camera, info, true);
    ASSERT_NE(pixels, nullptr) << lastLogLine();
    EXPECT_EQ(camera.width, 751);
    EXPECT_EQ(info.bufferWidth, 1024u);
    EXPECT_EQ(info.bufferHeight, 1024u);
    EXPECT_EQ(camera.textureInfo.bufferWidth, 1024u);
    EXPECT_FLOAT_EQ(camera.textureInfo.sMax, 751.0f / 1024);
    std::free(pixels);
}

TEST_F(NvmImage, MissingPhotographIsLookedForAgainAndNamedInTheError) {
    ASSERT_TRUE(load("NVM_V3\n1\nmissing.jpg 100 1 0 0 0 0 0 0\n0\n"));
    NvmCamera& camera = nvm.cameras[0];
    EXPECT_EQ(camera.photoPath, "");
    EXPECT_EQ(camera.width, 0);
    EXPECT_TRUE(logged("Photographs found and measured: 0 of 1"));
    TextureInfo untouched;
    EXPECT_EQ(nvm.loadImage(camera, untouched, false), nullptr);
    EXPECT_EQ(lastLogLine(), "Error accessing " + nvm.directory + "/missing.jpg");
    EXPECT_EQ(untouched.imageWidth, 0u);
    // Put in place afterwards, it is found by the next load.
    copyIn(kSmallJpeg, "missing.jpg");
    TextureInfo info;
    uint8_t* pixels = nvm.loadImage(camera, info, false);
    ASSERT_NE(pixels, nullptr) << lastLogLine();
    std::free(pixels);
    EXPECT_EQ(camera.photoPath, nvm.directory + "/missing.jpg");
    EXPECT_EQ(camera.width, 150);
}

// Names as VisualSFM on Windows, COLMAP with subfolders and OpenSfM write them.
TEST_F(NvmImage, PhotographsAreFoundByTheirLastNameComponent) {
    copyIn(kSmallJpeg, "IMG_0042.JPG");
    copyIn(kSmallJpeg, "images/IMG_7.jpg");
    copyIn(kSmallJpeg, "sub/a.jpg");
    std::filesystem::create_directory(dir.path / "folder.jpg");
    const std::string d = dir.path.string();
    struct Case {
        std::string name, expected;
        bool asGiven;
    };
    const Case found[] = {
        {"IMG_0042.JPG", d + "/IMG_0042.JPG", true},
        {"D:\\work\\images\\IMG_0042.JPG", d + "/IMG_0042.JPG", false},
        {"/nowhere/IMG_0042.JPG", d + "/IMG_0042.JPG", false},
        {d + "/sub/a.jpg", d + "/sub/a.jpg", true},  // absolute, as given
        {"sub/a.jpg", d + "/sub/a.jpg", true},
        {"images/IMG_7.jpg", d + "/images/IMG_7.jpg", true},
        {"IMG_7.jpg", d + "/images/IMG_7.jpg", false},
        {"C:\\photos\\IMG_7.jpg", d + "/images/IMG_7.jpg", false},
    };
    for (const Case& c : found) {
        const PhotoLocation at = locatePhotograph(d, c.name);
        EXPECT_TRUE(at.found) << c.name;
        EXPECT_EQ(at.path, c.expected) << c.name;
        EXPECT_EQ(at.asGiven, c.asGiven) << c.name;
    }
    // Not found: the name as given; a folder is no photograph.
    for (const char* name : {"none.jpg", "D:\\x\\none.jpg", "folder.jpg", "dir\\", ""}) {
        const PhotoLocation at = locatePhotograph(d, name);
        EXPECT_FALSE(at.found) << name;
        EXPECT_EQ(at.path, d + "/" + name);
    }
    // Loading says which file stands for a photograph named otherwise.
    ASSERT_TRUE(load("NVM_V3\n1\nD:\\work\\images\\IMG_0042.JPG 100 1 0 0 0 0 0 0\n0\n"));
    EXPECT_TRUE(logged("Photograph D:\\work\\images\\IMG_0042.JPG: using " + d + "/IMG_0042.JPG"));
    EXPECT_EQ(nvm.cameras[0].width, 150);
}

// Any measurement below -0.5 px makes the file centre-relative (VisualSFM); each camera's
// measurements move by half its image size when the size is known: at load from the
// frame header, or when a photograph missing then is first decoded.
TEST_F(NvmImage, CentreRelativeMeasurementsMoveWhenTheSizeIsKnown) {
    dir.write("wide.jpg", frameHeaderOnly(200, 100));
    const std::string text =
        "NVM_V3\n3\nwide.jpg 100 1 0 0 0 0 0 0\nlater.jpg 100 1 0 0 0 0 0 0\n"
        "broken.jpg 100 1 0 0 0 0 0 0\n"
        "2\n0 0 1 0 0 0 3 0 0 -10 -0.75 1 0 5 6 2 0 1 2\n0 0 2 0 0 0 1 0 0 0.5 2\n";
    dir.write("broken.jpg", "not a JPEG");
    ASSERT_TRUE(load(text)) << lastError();
    EXPECT_TRUE(nvm.centreRelative);
    EXPECT_TRUE(logged("Measurements are relative to the image centre"));
    EXPECT_TRUE(
        logged("2 cameras keep measurements relative to the image centre until their "
               "photographs load"));
    // wide.jpg: 200 x 100, so +100, +50; known without decoding.
    EXPECT_FLOAT_EQ(nvm.measurements[0].x, 90);
    EXPECT_FLOAT_EQ(nvm.measurements[0].y, 49.25f);
    EXPECT_FLOAT_EQ(nvm.measurements[3].x, 100.5f);
    EXPECT_FALSE(nvm.cameras[0].measuredFromCentre);
    // later.jpg is missing: its measurement stays as written until it loads.
    NvmCamera& later = nvm.cameras[1];
    EXPECT_TRUE(later.measuredFromCentre);
    EXPECT_FLOAT_EQ(nvm.measurements[1].x, 5);
    copyIn(kSmallJpeg, "later.jpg");
    TextureInfo info;
    uint8_t* pixels = nvm.loadImage(later, info, true);
    ASSERT_NE(pixels, nullptr) << lastLogLine();
    std::free(pixels);
    EXPECT_FLOAT_EQ(nvm.measurements[1].x, 5 + 75);
    EXPECT_FLOAT_EQ(nvm.measurements[1].y, 6 + 51.5f);
    // Only once: a second decode moves nothing.
    pixels = nvm.loadImage(later, info, false);
    std::free(pixels);
    EXPECT_FLOAT_EQ(nvm.measurements[1].x, 80);
    // broken.jpg is found but tells no size: its measurement waits too.
    EXPECT_TRUE(nvm.cameras[2].measuredFromCentre);
    EXPECT_FLOAT_EQ(nvm.measurements[2].x, 1);
}

// -0.5 px is the edge of the first pixel in the top-left convention: not below it.
TEST_F(NvmImage, TopLeftMeasurementsStayAsWritten) {
    dir.write("wide.jpg", frameHeaderOnly(200, 100));
    ASSERT_TRUE(
        load("NVM_V3\n1\nwide.jpg 100 1 0 0 0 0 0 0\n1\n0 0 1 0 0 0 2 0 0 -0.5 3 0 1 "
             "199.5 -0.25\n"));
    EXPECT_FALSE(nvm.centreRelative);
    EXPECT_FALSE(nvm.cameras[0].measuredFromCentre);
    EXPECT_FLOAT_EQ(nvm.measurements[0].x, -0.5f);
    EXPECT_FLOAT_EQ(nvm.measurements[1].x, 199.5f);
    EXPECT_EQ(nvm.cameras[0].width, 200);
}

}  // namespace
