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

// Reconstruction files in the test data; the tests below find 305 points and 2 cameras in the
// COLMAP file and 853 points in the VisualSFM one.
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
    // Each sparse point becomes a vertex and no faces are made; the model shows points and keeps
    // the file's colours.
    EXPECT_EQ(m.vertexCount, 305u);
    EXPECT_EQ(m.faceCount, 0u);
    EXPECT_EQ(m.flags & (Loaded | ShowPoints | HasColors),
              unsigned(Loaded | ShowPoints | HasColors));
    // First point: 17.0339 -1.83714 45.9528, colour 101 80 59.
    EXPECT_NEAR(m.vertices[0].x, 17.033914, 1e-5);
    EXPECT_EQ(m.vertices[0].r, 101);
    EXPECT_EQ(m.vertices[0].b, 59);
    ASSERT_TRUE(m.nvm);
    // The reconstruction points back to the model that owns it and records its 2 cameras and the
    // path it came from.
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
    // The appended file's 853 points follow the 305 already there, and the reconstruction from the
    // first load stays at the same address.
    EXPECT_EQ(model(0).vertexCount, 305u + 853u);
    EXPECT_EQ(model(0).nvm.get(), first);
    // A plain load replaces the data but still keeps the attached reconstruction.
    f.run("model 0 load from " + kVisualSfm);
    EXPECT_EQ(model(0).vertexCount, 853u);
    EXPECT_EQ(model(0).nvm.get(), first);
}

TEST_F(NvmCommands, NvmLoadReplacesAndAFailedOneLeavesNone) {
    f.run("model load from " + dir.write("p.off", kPoints));
    // nvm load attaches a reconstruction without touching the vertices: the 3 OFF vertices stay,
    // and model 0 of the file brings 22 cameras and a link to the renderer.
    f.run("model 0 nvm load 0 from " + kVisualSfm);
    ASSERT_TRUE(model(0).nvm);
    EXPECT_EQ(model(0).nvm->count, 22u);
    EXPECT_EQ(model(0).nvm->renderer, &f.renderer);
    EXPECT_EQ(model(0).vertexCount, 3u);
    // Model 1 of the same file has no cameras, so the load fails, and the reconstruction attached
    // above is removed as well.
    const std::string out = f.run("model 0 nvm load 1 from " + kVisualSfm);
    EXPECT_TRUE(contains(out, "Cannot load " + kVisualSfm + ": Suspicious camera count (0)\r\n"))
        << out;
    EXPECT_FALSE(model(0).nvm);
    const std::string missing = dir.file("none.nvm");
    // A file that does not exist is reported as one that cannot be opened.
    EXPECT_TRUE(contains(f.run("model 0 nvm load 0 from " + missing), "Cannot open " + missing));
}

// A refused NVM file leaves the model as it was: nothing was read into it.
TEST_F(NvmCommands, RefusedNvmModelLoadLeavesTheModel) {
    f.run("model load from " + dir.write("p.off", kPoints));
    // The single point's one measurement names camera 5, while the file lists only one camera.
    const std::string bad =
        dir.write("bad.nvm", "NVM_V3\n1\nc.jpg 1 1 0 0 0 0 0 0\n1\n0 0 0 1 2 3 1 5 0 1 1\n");
    const std::string out = f.run("model 0 load from " + bad);
    EXPECT_TRUE(contains(out, "Cannot load model '" + bad + "': 'Cannot load " + bad +
                                  ": Incomprehensible point data - camera index out of range (0)'"))
        << out;
    EXPECT_EQ(model(0).vertexCount, 3u);
    EXPECT_FALSE(model(0).nvm);
}

// Ten cameras looking along +z (identity rotation), named out of index order, with
// centres at different depths; four points, three of them measured by camera 0.
std::string browsingFile() {
    // Each camera line gives a name, focal length 100, the identity quaternion 1 0 0 0, centre (1,
    // 2, z) and no distortion. The points are (1,1,1) seen by cameras 0 and 2, (2,2,2) by 0,
    // (3,3,3) by 0 and 5, and (10,10,10) by 1, with camera 0's features at pixels (50,50), (90,90)
    // and (55,50).
    const char* names[10] = {"b", "a", "d", "c", "99", "e", "f", "g", "h", "i"};
    const float z[10] = {5, -3, 1, -0.5f, 2, 7, -6, 4, 3, -8};
    std::string text = "NVM_V3\n10\n";
    for (int i = 0; i < 10; ++i)
        text += std::string(names[i]) + " 100 1 0 0 0 1 2 " + std::to_string(z[i]) + " 0 0\n";
    text +=
        "4\n"
        "1 1 1 10 20 30 2 0 0 50 50 2 0 10 10\n"
        "2 2 2 0 0 0 1 0 1 90 90\n"
        "3 3 3 0 0 0 2 0 2 55 50 5 0 1 1\n"
        "10 10 10 0 0 0 1 1 0 5 5\n";
    return text;
}

class Browsing : public NvmCommands {
protected:
    // Loads the browsing file into slot 0; every Browsing test relies on it being the only model
    // and on its reconstruction.
    void SetUp() override {
        f.run("model load from " + dir.write("b.nvm", browsingFile()));
        ASSERT_TRUE(f.engine.models.size() == 1 && model(0).nvm);
    }
    NvmData& nvm() { return *model(0).nvm; }
    // The index of the camera the line makes active.
    int activated(const std::string& line) {
        f.run(line);
        // Returns the index after the line has run, whether or not the line changed it.
        return nvm().activeCamera;
    }
};

TEST_F(Browsing, StepsAndSelectionByNumberOrName) {
    EXPECT_EQ(activated("model 0 nvm camera next set-active"), 1);  // from index 0, no camera
    EXPECT_EQ(nvm().activeCameraPtr, &nvm().cameras[1]);
    // Making a camera active counts one camera change in the renderer.
    EXPECT_EQ(f.renderer.cameraChanges, 1);
    EXPECT_EQ(activated("model 0 nvm camera next set-active"), 2);
    EXPECT_EQ(activated("model 0 nvm camera prev set-active"), 1);
    EXPECT_EQ(activated("model 0 nvm camera 010 set-active"), 8);  // octal
    EXPECT_EQ(activated("model 0 nvm camera 0x9 set-active"), 9);
    EXPECT_EQ(activated("model 0 nvm camera 99 set-active"), 4);  // not below 10: a name
    // A word that abbreviates a keyword ("c" for current) is that keyword.
    EXPECT_EQ(activated("model 0 nvm camera d set-active"), 2);
    f.engine.redraw = 0;
    EXPECT_TRUE(
        contains(f.run("model 0 nvm camera 0x0A set-active"), "Cannot find camera '0x0A'\r\n"));
    EXPECT_EQ(nvm().activeCamera, 2);
    EXPECT_EQ(f.engine.redraw, 0);  // the command stopped
    // With no camera word at all, the message names <unknown>.
    EXPECT_TRUE(contains(f.run("model 0 nvm camera"), "Cannot find camera '<unknown>'\r\n"));
}

TEST_F(Browsing, OrderingsThenFirstOrCurrent) {
    setLogLevel(3);
    f.run("model 0 nvm camera order-by index");
    EXPECT_EQ(nvm().activeCamera, -1);
    // Ordering resets the active camera to -1; ordered by index, the list runs from 9 down to 0,
    // and current then picks its first entry.
    EXPECT_EQ(nvm().cameraOrder, (std::vector<unsigned>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(activated("model 0 nvm camera current set-active"), 9);
    f.run("model 0 nvm camera order-by index");
    EXPECT_EQ(activated("model 0 nvm camera prev set-active"), 0);
    f.run("model 0 nvm camera order-by name");
    EXPECT_EQ(activated("model 0 nvm camera current set-active"), 4);  // "99" sorts first
    struct Case {
        const char* line;
        int camera;
    };
    // Centres lie at z = 5, -3, 1, -0.5, 2, 7, -6, 4, 3, -8. Distance uses |z|, smallest 0.5 at
    // camera 3; depth uses -z, smallest -7 at camera 5; with offset 4, distance uses |4 - z|,
    // which is 0 at camera 7, and depth uses 4 - z, still smallest at camera 5 with -3.
    const Case cases[] = {
        {"model 0 nvm camera order-by distance first set-active", 3},           // |z| 0.5
        {"model 0 nvm camera order-by depth first set-active", 5},              // -z smallest
        {"model 0 nvm camera order-by distance offset 4 first set-active", 7},  // |4 - z|
        {"model 0 nvm camera order-by depth offset 4 first set-active", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(activated(c.line), c.camera) << c.line;
    // After the last case depthKey holds 4 - z: 0 for camera 7 and 4 - (-8) = 12 for camera 9.
    EXPECT_FLOAT_EQ(nvm().cameras[7].depthKey, 0);
    EXPECT_FLOAT_EQ(nvm().cameras[9].depthKey, 12);
    // The offset is in world units: a model scaled by 2 halves it.
    f.run("model 0 transform scale 2");
    // With scale 2 the offset 4 becomes 2 in model units, and |2 - z| is 0 at camera 4.
    EXPECT_EQ(activated("model 0 nvm camera order-by distance offset 4 first set-active"), 4);
}

TEST_F(Browsing, StepLogLineWrapsBackwards) {
    setLogLevel(3);
    f.run("model 0 nvm camera order-by name");
    // The log is cleared so that lastLogLine holds the step's line, and the level is set again
    // after the reset.
    resetLog();
    setLogLevel(3);
    f.run("model 0 nvm camera prev");
    // Stepping back from position 0 of ten wraps to position 9.
    EXPECT_EQ(f.lastLogLine(), "go to cam 0 + -1 = 9");
}

TEST_F(Browsing, DiagnosticsPrintAndEndTheCommand) {
    // A size is set by hand so that the first info line shows 640x480.
    nvm().cameras[0].width = 640;
    nvm().cameras[0].height = 480;
    const std::string info = f.run("model 0 nvm camera 0 diag info set-active");
    EXPECT_TRUE(contains(info,
                         "#0: b (640x480)\r\n"
                         "f = 100.0 r = 0.00000000\r\n"
                         "[x, y, z] = X - [1.000000 2.000000 5.000000]\r\n"
                         "xp = +1.000000*x +0.000000*y +0.000000*z\r\n"
                         "yp = +0.000000*x +1.000000*y +0.000000*z\r\n"
                         "zp = +0.000000*x +0.000000*y +1.000000*z\r\n"
                         "Seen projections: 3, model features: 0\r\n"))
        << info;
    // diag ends the command, so the trailing set-active does not run: no camera change, no active
    // camera pointer, and activeCamera reads 0.
    EXPECT_EQ(f.renderer.cameraChanges, 0);
    EXPECT_EQ(nvm().activeCamera, 0);
    EXPECT_EQ(nvm().activeCameraPtr, nullptr);
    const std::string m = f.run("model 0 nvm camera 0 diag measurements");
    EXPECT_TRUE(contains(m,
                         "# imX imY seenBy X Y Z\r\n"
                         "  0   50   50   2 1.000000 1.000000 1.000000\r\n"
                         "  1   90   90   1 2.000000 2.000000 2.000000\r\n"
                         "  2   55   50   2 3.000000 3.000000 3.000000\r\n"))
        << m;
    // Camera 0 sits at (1, 2, 5) with identity rotation, so point (2, 4, 7) lies at (1, 2, 2) from
    // it; with f = 100 that gives 100*1/2 = 50 and 100*2/2 = 100 pixels from the centre.
    EXPECT_TRUE(contains(f.run("model 0 nvm camera 0 diag reproject 2 4 7"),
                         "\r\n50.000000 100.000000\r\n"));
}

TEST_F(Browsing, SeePutsTheSceneCameraAtThePhotographsViewpoint) {
    f.run("model 0 transform translate 10 0 0");
    f.run("model 0 nvm camera 2 see set-active");
    // Camera 2's centre (1, 2, 1) moves with the model's translation of 10 in x.
    EXPECT_FLOAT_EQ(f.renderer.x, 11);
    EXPECT_FLOAT_EQ(f.renderer.y, 2);
    EXPECT_FLOAT_EQ(f.renderer.z, 1);
    EXPECT_FLOAT_EQ(f.renderer.yaw, 1.5707964f);  // looking along +z
    EXPECT_FLOAT_EQ(f.renderer.pitch, 0);
    const MarkerPoint& mark = model(0).markerPoint;
    EXPECT_EQ(mark.valid, 1);
    EXPECT_FLOAT_EQ(mark.z, 3);  // two units ahead, model coordinates
    EXPECT_FLOAT_EQ(mark.x, 1);
    EXPECT_EQ(nvm().activeCamera, 2);
    // The status line follows the scene camera, as after every move.
    EXPECT_STREQ(
        f.engine.statusText,
        "Camera at 11.000000 2.000000 1.000000, looking towards 90.0\u00b0 pitch +0.0\u00b0");
}

TEST_F(Browsing, OverlayFlagsAndMatchStepping) {
    f.run("model 0 nvm show planar-points");
    // Showing planar points also turns on the image overlay; with no texture camera, the change
    // counts no camera change.
    EXPECT_EQ(f.renderer.nvmOverlayFlags, unsigned(NvmOverlayImage | NvmOverlayPlanarPoints));
    EXPECT_EQ(f.renderer.cameraChanges, 0);  // no texture camera yet
    NvmCamera& cam = nvm().cameras[0];
    f.renderer.textureCamera = &cam;
    f.run("model 0 nvm hide all");
    EXPECT_EQ(f.renderer.nvmOverlayFlags, 0u);
    // Once a texture camera is set, changing the overlay counts one camera change.
    EXPECT_EQ(f.renderer.cameraChanges, 1);
    f.run("model 0 nvm show matching");
    EXPECT_EQ(f.renderer.nvmOverlayFlags, unsigned(NvmOverlayMatching));

    // Normalised positions (0, 0), (0.8, 0.8), (0.1, 0); only the second is within 0.2.
    cam.width = cam.height = 100;
    // The cursor (0.75, 0.75) is about 0.07 from (0.8, 0.8), inside range 0.2, so match 1 is
    // chosen and the marker goes to point (2,2,2).
    cam.cursor[0] = cam.cursor[1] = 0.75f;
    f.engine.reprojection.rasterRange = 0.2f;
    f.run("model 0 nvm show next-match");
    EXPECT_EQ(cam.currentMatch, 1u);
    EXPECT_FLOAT_EQ(model(0).markerPoint.x, 2);
    f.run("model 0 nvm show next-match");  // wraps through 2 and 0 back to 1
    EXPECT_EQ(cam.currentMatch, 1u);
    model(0).markerPoint = {};
    cam.cursor[0] = 0.1f;
    cam.cursor[1] = 0;
    // With cursor (0.1, 0) and range 0.1, match 2 at distance 0 qualifies and match 0 at exactly
    // 0.1 does not, so stepping back from 1 lands on 2, point (3,3,3).
    f.engine.reprojection.rasterRange = 0.1f;
    cam.currentMatch = 1;
    f.run("model 0 nvm show prev-match");
    EXPECT_EQ(cam.currentMatch, 2u);  // 0 is exactly on the circle: skipped
    EXPECT_FLOAT_EQ(model(0).markerPoint.x, 3);
    model(0).markerPoint = {};
    // A cursor far from every feature finds no match: the marker stays invalid and the step ends
    // where it began.
    cam.cursor[0] = cam.cursor[1] = -5;
    f.run("model 0 nvm show next-match");
    EXPECT_EQ(model(0).markerPoint.valid, 0);
    EXPECT_EQ(cam.currentMatch, 2u);  // went once round
}

TEST_F(Browsing, SparseSearchCountsPointsInTheSelectionSphere) {
    f.engine.redraw = 0;
    EXPECT_EQ(f.run("model 0 nvm search sparse"),
              "model 0 nvm search sparse\r\nSelection is empty\r\n# ");
    EXPECT_EQ(f.engine.redraw, 0);
    // Select points 0 and 2: centre (2, 2, 2), both exactly at the radius, so they count.
    model(0).vertexFlags[0] = model(0).vertexFlags[2] = kVertexSelected;
    std::string out = f.run("model 0 nvm search sparse");
    // The sphere holds (1,1,1), (2,2,2) and (3,3,3); camera b sees all three, d only the first and
    // e only the third.
    EXPECT_TRUE(contains(out,
                         "Selection center: 2.000000 2.000000 2.000000, radius 1.732051\r\n"
                         "b    3 points\r\nd    1 points\r\ne    1 points\r\n# "))
        << out;
    // Camera a's only point, (10,10,10), lies outside the sphere, so it is not listed and its
    // count stays 0.
    EXPECT_EQ(nvm().cameras[1].seenCount, 0);
    f.run("model 0 nvm camera order-by name");
    // reorder sorts by the counts just found, so b, index 0, leads the order even after the name
    // ordering.
    out = f.run("model 0 nvm search sparse reorder");
    EXPECT_TRUE(contains(out, "b    3 points\r\nd    1 points\r\ne    1 points\r\n")) << out;
    EXPECT_EQ(nvm().cameraOrder[0], 0u);
    EXPECT_EQ(activated("model 0 nvm camera order-by seen first set-active"), 0);
}

TEST_F(NvmCommands, SparseSearchWithoutReconstructionPrintsTheCentreOnly) {
    f.run("model load from " + dir.write("p.off", kPoints));
    model(0).vertexFlags[1] = kVertexSelected;
    // Without a reconstruction only the centre line is printed; a single selected vertex gives
    // radius 0.
    EXPECT_EQ(f.run("model 0 nvm search sparse"),
              "model 0 nvm search sparse\r\nSelection center: 6.000000 6.000000 6.000000, radius "
              "0.000000\r\n# ");
}

}  // namespace
