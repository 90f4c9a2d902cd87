// The re-projection commands as typed: `camera N reproject ...`, `camera * reproject`,
// throw-cursor's status line, the renderer's notification, `search dense`, photographs
// that cannot be used, undo of a loop, and the same commands run headless by velmo-cli.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "nvm/NvmData.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

// A near wall (x < 0, z = 2) in front of a far wall (z = 4), seen by a 200 x 100 camera
// at the origin looking along +z with focal 100. Vertex 4 is on the near wall (pixel
// 50, 60), 5 on the far wall behind it, 6 on the far wall in the open (pixel 150, 50).
const char* kWalls =
    "OFF\n11 4 0\n"
    "-3 -1.5 2\n0 -1.5 2\n0 1.5 2\n-3 1.5 2\n-1 0.2 2\n"
    "-1 0 4\n2 0 4\n-10 -3 4\n10 -3 4\n10 3 4\n-10 3 4\n"
    "3 0 1 2\n3 0 2 3\n3 7 8 9\n3 7 9 10\n";

// The photograph: left half red, right half blue, as a netpbm image of w x h.
std::string halves(unsigned w, unsigned h) {
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            ppm += x < w / 2 ? std::string("\xC8\x28\x28", 3) : std::string("\x28\x28\xC8", 3);
    return ppm;
}

struct Photographed : EngineFixture {
    ScratchDir dir;
    Photographed() {
        dir.write("walls.off", kWalls);
        dir.write("halves.ppm", halves(200, 100));
        dir.write("big.ppm", halves(400, 200));
        auto cjpeg = [&](const std::string& options, const std::string& in,
                         const std::string& out) {
            std::string cmd =
                "cjpeg " + options + " -outfile '" + dir.file(out) + "' '" + dir.file(in) + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        };
        cjpeg("-quality 100 -sample 1x1", "halves.ppm", "cam.jpg");
        cjpeg("-quality 90 -progressive", "halves.ppm", "progressive.jpg");
        cjpeg("-quality 90 -grayscale", "halves.ppm", "grey.jpg");
        cjpeg("-quality 100 -sample 1x1", "big.ppm", "big.jpg");
        dir.write("garbage.jpg", "not a photograph");
        std::string nvm = "NVM_V3\n\n6\n";
        for (const char* name :
             {"cam.jpg", "missing.jpg", "progressive.jpg", "grey.jpg", "garbage.jpg", "big.jpg"})
            nvm += std::string(name) + " 100 1 0 0 0 0 0 0 0 0\n";
        nvm += "\n1\n0 0 4 255 255 255 1 0 0 100 50\n";
        dir.write("scene.nvm", nvm);
        run("model load color 150 150 150 255 from " + dir.file("walls.off"));
        run("model 0 nvm load 0 from " + dir.file("scene.nvm"));
    }
    velModel& model() { return *engine.models[0]; }
    const VertexRecord& v(int i) { return model().vertices[i]; }
    bool loggedWith(const std::string& part) {
        for (uint32_t i = 0; i < heldLines(); ++i)
            if (std::string(heldLine(i)).find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST(ReprojectCommands, RecoloursWhatTheCameraSees) {
    Photographed f;
    ASSERT_TRUE(f.model().nvm) << lastError();
    ASSERT_EQ(f.model().nvm->count, 6u);
    int changes = f.renderer.modelChanges;
    // The summary is logged, and shown where the command's output is shown.
    const std::string out = f.run("model 0 nvm camera 0 reproject recolor-projectable summary");
    EXPECT_NE(out.find("\r\nCam 0 file cam.jpg sees 2 features\r\n"), std::string::npos) << out;
    EXPECT_NEAR(f.v(4).r, 200, 3);
    EXPECT_NEAR(f.v(4).b, 40, 3);
    EXPECT_NEAR(f.v(6).b, 200, 3);
    EXPECT_EQ(f.v(5).r, 150);  // hidden behind the near wall
    EXPECT_TRUE(f.model().flags & HasColors);
    EXPECT_EQ(f.renderer.modelChanges, changes + 1);
    EXPECT_TRUE(f.loggedWith("Cam 0 file cam.jpg sees 2 features"));
    EXPECT_EQ(f.model().nvm->cameras[0].width, 200.0f);
    // Undelete alone changes no colour, so the model is not recompiled.
    f.run("model 0 nvm camera 0 reproject undelete-colorable");
    EXPECT_EQ(f.renderer.modelChanges, changes + 1);
}

TEST(ReprojectCommands, EveryCameraGoesOnPastUnusablePhotographs) {
    Photographed f;
    const std::string out = f.run("model 0 nvm camera * reproject gray-unprojectable summary");
    for (const char* line : {"Cam 0 file cam.jpg sees 2 features\r\n", "Cam 5 file big.jpg sees "})
        EXPECT_NE(out.find(line), std::string::npos) << out;
    for (const char* part : {"missing.jpg", "Error while decoding JPEG", "garbage.jpg"})
        EXPECT_TRUE(f.loggedWith(part)) << part;
    EXPECT_TRUE(f.loggedWith("Cam 0 file cam.jpg sees 2 features"));
    EXPECT_TRUE(f.loggedWith("Cam 5 file big.jpg sees"));
    const NvmData& nvm = *f.model().nvm;
    for (int bad : {1, 4}) EXPECT_EQ(nvm.cameras[bad].seenCount, 0) << bad;
    // The progressive and the grey photograph cannot be decoded, but their frame headers
    // gave their size at load: greying needs no colours, so they take part.
    for (int sized : {2, 3}) EXPECT_EQ(nvm.cameras[sized].seenCount, 2) << sized;
    // A photograph of another size than the one seen before is used at its own size.
    EXPECT_EQ(nvm.cameras[5].width, 400.0f);
    EXPECT_EQ(nvm.cameraOrder.size(), 6u);
    EXPECT_EQ(f.v(5).r, 128);  // hidden: grey 128
}

// Camera 5's photograph exposed at half of camera 0's: blended, vertex 6 (blue in both)
// comes out between the two, the exposures evened out as far as two shared vertices
// tell; a single camera, and every camera with blending off, keep one photograph's
// colour.
TEST(ReprojectCommands, BlendOnMixesThePhotographsOfEveryCamera) {
    Photographed f;
    std::string dark = halves(400, 200);
    for (size_t i = dark.size() - 400 * 200 * 3; i < dark.size(); ++i)
        dark[i] = char(uint8_t(dark[i]) / 2);
    f.dir.write("dark.ppm", dark);
    const std::string cmd = "cjpeg -quality 100 -sample 1x1 -outfile '" + f.dir.file("big.jpg") +
                            "' '" + f.dir.file("dark.ppm") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    setLogLevel(1);
    f.run("set reprojection blend on");
    f.run("model 0 nvm camera 0 reproject recolor-projectable");
    EXPECT_NEAR(f.v(6).b, 200, 3);
    f.run("model 0 nvm camera * reproject recolor-projectable");
    EXPECT_GT(f.v(6).b, 110);
    EXPECT_LT(f.v(6).b, 190);
    EXPECT_TRUE(f.loggedWith("Cam 0 file cam.jpg exposure gain 1."));
    EXPECT_TRUE(f.loggedWith("Cam 5 file big.jpg exposure gain 0."));
    EXPECT_TRUE(f.loggedWith("Cam 1 file missing.jpg exposure gain 1.000"));
    // Vertices 4 and 6 and, in camera 5's larger photograph, four corners of the walls.
    EXPECT_TRUE(f.loggedWith("Blended the colours of 6 vertices from 6 photographs"));
    EXPECT_EQ(f.v(5).r, 150);  // hidden from both
    f.run("set reprojection blend off");
    f.run("model 0 nvm camera * reproject recolor-projectable");
    EXPECT_TRUE(std::abs(f.v(6).b - 200) <= 3 || std::abs(f.v(6).b - 100) <= 3) << int(f.v(6).b);
}

TEST(ReprojectCommands, ThrowCursorSetsTheStatusLine) {
    Photographed f;
    f.run("model 0 nvm camera 0 reproject throw-cursor");
    EXPECT_STREQ(f.engine.statusText,
                 "Reprojected to: model (-1.0000, 0.2000, 2.0000), real (-1.0000, 0.2000, 2.0000)");
    EXPECT_EQ(f.model().nvm->cameras[0].bestVertex, 4);
    EXPECT_FLOAT_EQ(f.model().nvm->cameras[0].cursor[0], -0.5f);
    f.run("model 0 transform translate 1 0 0");
    f.run("model 0 nvm camera 0 reproject throw-cursor");
    EXPECT_STREQ(f.engine.statusText,
                 "Reprojected to: model (-1.0000, 0.2000, 2.0000), real (0.0000, 0.2000, 2.0000)");
    f.run("model 0 nvm camera 1 reproject throw-cursor");
    EXPECT_STREQ(f.engine.statusText, "Reprojection failed");
    EXPECT_FALSE(f.model().markerPoint.valid);
}

TEST(ReprojectCommands, DenseSearchListsTheCamerasThatSeeTheSelection) {
    Photographed f;
    f.run("model 0 nvm camera 0 reproject mark-projectable");
    std::string out = f.run("model 0 nvm search dense reorder");
    EXPECT_NE(out.find("Selection center: 0.500000 0.100000 3.000000, radius "), std::string::npos)
        << out;
    EXPECT_NE(out.find("cam.jpg    2 points\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("missing.jpg"), std::string::npos);
    EXPECT_TRUE(f.loggedWith("Reprojected 0 cams + 0 skipped, 6 remaining..."));
    f.run("model 0 selection reset");
    EXPECT_NE(f.run("model 0 nvm search dense").find("Selection is empty\r\n"), std::string::npos);
}

// A loop over every photograph is one edit: one undo takes back all its deletions and
// colours, one redo makes them again.
TEST(ReprojectCommands, AnEveryCameraLoopIsOneUndoStep) {
    Photographed f;
    auto data = [&] {
        std::string bytes;
        for (uint32_t i = 0; i < f.model().vertexCount; ++i) {
            const VertexRecord& v = f.v(int(i));
            bytes += char(f.model().vertexFlags[i] & kVertexDeleted);
            bytes += {char(v.r), char(v.g), char(v.b)};
        }
        return bytes;
    };
    const std::string before = data();
    f.run("model 0 nvm camera * reproject recolor-projectable delete-unprojectable");
    const std::string after = data();
    ASSERT_NE(after, before);
    EXPECT_NE(f.run("undo").find("Undone: Delete "), std::string::npos);
    EXPECT_EQ(data(), before);
    EXPECT_NE(f.run("undo").find("Nothing to undo"), std::string::npos);
    f.run("redo");
    EXPECT_EQ(data(), after);
}

TEST(ReprojectCommands, VelmoCliRunsThemHeadless) {
    Photographed f;
    const std::string cmd = "cd '" + f.dir.path.string() + "' && '" + VELMO_BINARY_DIR +
                            "/app/velmo-cli' -c 'model load color 150 150 150 255 from walls.off'"
                            " -c 'model 0 nvm load 0 from scene.nvm'"
                            " -c 'model 0 nvm camera 0 reproject recolor-projectable summary'"
                            " -c 'model 0 nvm camera 0 reproject throw-cursor'"
                            " -c 'model 0 save out.off' >out.txt 2>err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream err(f.dir.file("err.txt")), off(f.dir.file("out.off")),
        printed(f.dir.file("out.txt"));
    std::stringstream e, o, p;
    e << err.rdbuf();
    o << off.rdbuf();
    p << printed.rdbuf();
    // The summary stays a log line on standard error, not command output.
    EXPECT_NE(e.str().find("Cam 0 file cam.jpg sees 2 features"), std::string::npos) << e.str();
    EXPECT_EQ(p.str().find("sees 2 features"), std::string::npos) << p.str();
    EXPECT_NE(e.str().find("status: Reprojected to: model (-1.0000, 0.2000, 2.0000)"),
              std::string::npos);
    EXPECT_NE(o.str().find("-1.000000 0.200000 2.000000 200 40 40"), std::string::npos)
        << o.str().substr(0, 400);
}

// The same walls and camera 500 km east and 5,000 km north: what the commands print is in
// real coordinates, as at the origin.
TEST(ReprojectCommands, TextsAtSurveyCoordinatesAreReal) {
    EngineFixture f;
    ScratchDir dir;
    dir.write("walls.off",
              "OFF\n5 1 0\n"
              "499997 -1.5 5000002\n500000 -1.5 5000002\n500000 1.5 5000002\n"
              "499999 0.2 5000002\n499998 -1 5000002\n3 0 1 2\n");
    dir.write("halves.ppm", halves(200, 100));
    std::string cmd = "cjpeg -quality 100 -sample 1x1 -outfile '" + dir.file("cam.jpg") + "' '" +
                      dir.file("halves.ppm") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    dir.write("scene.nvm",
              "NVM_V3\n\n1\ncam.jpg 100 1 0 0 0 500000 0 5000000 0 0\n"
              "\n1\n499999 0.2 5000002 255 255 255 1 0 0 50 60\n");
    f.run("model load from " + dir.file("walls.off"));
    f.run("model 0 nvm load 0 from " + dir.file("scene.nvm"));
    ASSERT_TRUE(f.engine.models[0]->nvm) << lastError();
    f.run("model 0 nvm camera 0 reproject throw-cursor mark-projectable");
    EXPECT_STREQ(f.engine.statusText,
                 "Reprojected to: model (499999.0000, 0.2000, 5000002.0000), "
                 "real (499999.0000, 0.2000, 5000002.0000)");
    std::string out = f.run("model 0 nvm search dense");
    EXPECT_NE(out.find("Selection center: 4999"), std::string::npos) << out;
    EXPECT_NE(out.find(" 50000"), std::string::npos) << out;
}
