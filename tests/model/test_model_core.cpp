// velModel's buffers and load protocol, the reader registry, display modes, the info
// text, normals and saved points, through the model API and real files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/MessageLog.h"
#include "model/ModelDisplay.h"
#include "model/ModelInfo.h"
#include "model/ModelReaders.h"
#include "model/SavedPoints.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

// Each test builds velModel objects over one NullRenderer owned by the fixture, then drives them
// either directly or through free functions for display commands, info text, readers and saved
// points. Test data is read from the directory named by VELMO_TEST_DATA, which the build must
// define. Results are checked three ways: by reading the model's public fields, by the renderer's
// counters, and by the text the message log holds or lastError returns. Because every model in a
// test shares the fixture's renderer, its counters add up across those models.
const std::string kData = std::string(VELMO_TEST_DATA) + "/off/";

// Compares each held log line with the whole of text, so a line that only contains text does not
// count. An empty log gives false.
bool logHolds(const std::string& text) {
    for (uint32_t i = 0; i < heldLines(); ++i) {
        if (text == heldLine(i)) return true;
    }
    return false;
}

// SetUp clears the log and sets its level to 2 before every test, so a line a test looks for can
// only come from that test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLog();
        setLogLevel(2);
    }
    NullRenderer renderer_;
};

TEST_F(ModelTest, ConstructionIsEmptyWithIdentityMatrices) {
    velModel model(&renderer_);
    // i % 5 == 0 picks indices 0, 5, 10 and 15, which are the diagonal of a 4x4 matrix stored as
    // 16 floats.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(model.affineMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(model.modelviewMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(model.flags, 0u);
    EXPECT_EQ(model.vertexCount, 0u);
    EXPECT_EQ(model.markerPoint.valid, 0);
    EXPECT_EQ(model.planeValid, 0);
    EXPECT_EQ(model.decimationRate, 0u);
}

TEST_F(ModelTest, SetFileNameSplitsAtLastBackslashAndDecidesAppend) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // Only a backslash splits the path, so a path with forward slashes is shown whole. A trailing
    // backslash leaves an empty display name.
    const Case cases[] = {
        {"cave.off", "cave.off"},
        {"C:\\scans\\cave.off", "cave.off"},
        {"/home/u/cave.off", "/home/u/cave.off"},
        {"dir\\", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        velModel model(&renderer_);
        EXPECT_FALSE(model.setFileName(c.name, true));  // nothing loaded: no append
        EXPECT_EQ(model.fileName, c.name);
        EXPECT_EQ(model.displayName, c.shown);
    }
    // Once Loaded is set, asking to append returns true and keeps the first display name. Asking
    // without append replaces the name and returns false.
    velModel model(&renderer_);
    model.setFileName("a\\first.off", false);
    model.flags |= Loaded;
    EXPECT_TRUE(model.setFileName("second.off", true));
    EXPECT_EQ(model.displayName, "first.off");
    EXPECT_FALSE(model.setFileName("third.off", false));
    EXPECT_EQ(model.displayName, "third.off");
}

TEST_F(ModelTest, ResizeKeepsLeadingEntriesZeroesNewOnesAndLogsSizes) {
    velModel model(&renderer_);
    model.resizeBuffers(2, 1);
    model.vertices[1].x = 7.0f;
    model.vertices[1].r = 9;
    model.faces[0] = {0, 1, 1};
    model.vertexFlags[1] = kVertexSelected;
    // The test allocates adjacency data itself, so the resize below can be seen to drop it to null
    // with a count of zero.
    model.edges = static_cast<EdgeRecord*>(std::malloc(sizeof(EdgeRecord)));
    model.edgeCount = 1;

    model.resizeBuffers(100000, 50000);
    EXPECT_EQ(model.vertexCount, 100000u);
    EXPECT_EQ(model.faceCount, 50000u);
    EXPECT_EQ(model.vertices[1].x, 7.0f);
    EXPECT_EQ(model.vertices[1].r, 9);
    EXPECT_EQ(model.faces[0].c, 1u);
    EXPECT_EQ(model.vertexFlags[1], kVertexSelected);
    const VertexRecord& fresh = model.vertices[99999];
    // A new entry's fields add up to zero, colour and spare included. This shows that growing the
    // buffer zeroes new entries instead of leaving them uninitialised.
    EXPECT_EQ(fresh.x + fresh.nz + fresh.r + fresh.spare, 0.0f);
    EXPECT_EQ(model.faces[49999].a, 0u);
    EXPECT_EQ(model.vertexFlags[99999], 0);
    EXPECT_EQ(model.edges, nullptr);  // adjacency always goes with a resize
    EXPECT_EQ(model.edgeCount, 0u);
    // Sizes are logged in whole megabytes rounded down: 100000 vertices take 2 800 000 bytes,
    // about 2.67 MB, which prints as 2. The face buffer is under one megabyte and prints as 0.
    EXPECT_TRUE(logHolds("Allocated vertex buffer: 2 MB"));  // 2 800 000 bytes
    EXPECT_TRUE(logHolds("Allocated triangle buffer: 0 MB"));

    // Shrinking to zero faces leaves a null face pointer, not an empty block.
    model.resizeBuffers(1, 0);
    EXPECT_EQ(model.faces, nullptr);
    EXPECT_EQ(model.vertices[0].x, 0.0f);
}

// freeData releases the three buffers and clears only the Loaded bit. The name, matrix and saved
// points stay, and the renderer is told once.
TEST_F(ModelTest, FreeDataKeepsNameMatrixPointsAndOtherFlags) {
    velModel model(&renderer_);
    model.setFileName("keep.off", false);
    model.resizeBuffers(3, 1);
    model.flags = Loaded | ShowFaces | HasColors;
    model.affineMatrix[12] = 5.0f;
    setSavedPoint(model, "p", 1, 2, 3);
    model.freeData();
    EXPECT_EQ(model.vertices, nullptr);
    EXPECT_EQ(model.faces, nullptr);
    EXPECT_EQ(model.vertexFlags, nullptr);
    EXPECT_EQ(model.vertexCount + model.faceCount + model.edgeCount, 0u);
    EXPECT_EQ(model.flags, static_cast<uint32_t>(ShowFaces | HasColors));
    EXPECT_EQ(model.fileName, "keep.off");
    EXPECT_EQ(model.affineMatrix[12], 5.0f);
    EXPECT_EQ(model.savedPoints.size(), 1u);
    EXPECT_EQ(renderer_.releases, 1);
}

TEST_F(ModelTest, FinishLoadPicksDisplayModeOnlyWhenNoneFits) {
    struct Case {
        uint32_t faces;
        uint32_t before;
        uint32_t after;  // display bits
    };
    // With faces, ShowFaces is added unless faces or edges are already shown, so points alone
    // still get faces. Without faces, ShowPoints is added even when ShowFaces was set.
    const Case cases[] = {
        {5, 0, ShowFaces},
        {5, ShowEdges, ShowEdges},
        {5, ShowPoints, ShowPoints | ShowFaces},
        {0, 0, ShowPoints},
        {0, ShowFaces, ShowFaces | ShowPoints},
    };
    for (const Case& c : cases) {
        velModel model(&renderer_);
        model.resizeBuffers(3, c.faces);
        model.flags = c.before;
        // The counter is read before each case because the renderer is shared, so each finishLoad
        // must add exactly one notification.
        const int notified = renderer_.modelChanges;
        model.finishLoad();
        EXPECT_EQ(model.flags, c.after | Loaded);
        EXPECT_EQ(renderer_.modelChanges, notified + 1);
    }
}

TEST_F(ModelTest, ApplyColorBlendsOnlyColouredModelsAndOnlyFromFirst) {
    struct Case {
        bool hasColors;
        Rgba colour;
        uint8_t r, g, b;  // vertex 1 afterwards, from (10, 200, 255)
    };
    // A blend weights the old colour by 255 - alpha and the new one by alpha, with integer
    // division. Red is (1270 + 32640) / 255 = 132 and green is 25400 / 255 = 99. Alpha 255
    // replaces the colour, and alpha 0 leaves a coloured model as it was. A model without colours
    // takes the colour as given, whatever the alpha, and gains HasColors.
    const Case cases[] = {
        {true, {255, 0, 0, 128}, (127 * 10 + 128 * 255) / 255, (127 * 200) / 255, 127},
        {true, {1, 2, 3, 255}, 1, 2, 3},
        {false, {1, 2, 3, 0}, 1, 2, 3},
        {true, {90, 90, 90, 0}, 10, 200, 255},
    };
    for (const Case& c : cases) {
        velModel model(&renderer_);
        model.resizeBuffers(2, 0);
        for (VertexRecord* v = model.vertices; v != model.vertices + 2; ++v) {
            v->r = 10, v->g = 200, v->b = 255, v->spare = 42;
        }
        model.flags = c.hasColors ? uint32_t{HasColors} : 0u;
        model.applyColor(&c.colour, 1);
        // The second argument is the first vertex to colour, so vertex 0 keeps its red. The spare
        // byte is never written.
        EXPECT_EQ(model.vertices[0].r, 10);
        EXPECT_EQ(model.vertices[1].r, c.r);
        EXPECT_EQ(model.vertices[1].g, c.g);
        EXPECT_EQ(model.vertices[1].b, c.b);
        EXPECT_EQ(model.vertices[1].spare, 42);
        EXPECT_TRUE(model.flags & HasColors);
    }
    velModel model(&renderer_);
    // With no colour and no vertices, the flags stay zero, so HasColors is set only when a colour
    // is applied.
    model.applyColor(nullptr, 0);
    EXPECT_EQ(model.flags, 0u);
}

TEST_F(ModelTest, RegistryChoosesReaderByEndingInAnyCase) {
    struct Case {
        const char* name;
        const char* format;  // the table's name, "" for a row the dialogs do not offer
    };
    // Only the last ending counts, and case is ignored. A name that is nothing but the ending,
    // with or without a dot, falls back to OFF, as do empty and unknown names. The ".laz" row
    // exists but has no name.
    const Case cases[] = {
        {"a.ply", "PLY"},
        {"SCAN.PLY", "PLY"},
        {"x.Nvm", "NVM"},
        {"cave.3d", "Survey centre line"},
        {"a.3D", "Survey centre line"},
        {".3d", "OFF"},
        {"ply", "OFF"},
        {"cave.off", "OFF"},
        {"cave.ply.txt", "OFF"},
        {"", "OFF"},
        {"cave.POS", "Survey centre line"},
        {"cave.plt", "Survey centre line"},
        {"cave.sht", "Survey centre line"},
        {"stations.adj", "Survey centre line"},
        {"scan.las", "LAS"},
        {"C:\\scans\\SCAN.LAS", "LAS"},
        {"scan.laz", ""},
        {"scan.lasx", "OFF"},
        {"las", "OFF"},
        {"scan.E57", "E57"},
        {"e57", "OFF"},
    };
    for (const Case& c : cases) {
        const char* name = modelFormatFor(c.name).name;
        // A nameless row is compared as "", since EXPECT_STREQ is given a string to compare.
        EXPECT_STREQ(name ? name : "", c.format) << c.name;
    }
    EXPECT_STREQ(modelFormatFor(nullptr).name, "OFF");
}

TEST_F(ModelTest, CentreLineFormatsLoadUnderTheirOwnEndings) {
    const std::string dir = std::string(VELMO_TEST_DATA) + "/survex/";
    // Each centre-line format should load and produce at least one saved point. lastError is
    // streamed to explain a failure.
    for (const char* name : {"dowprov/DowProv_cavern144.plt", "dowprov/DowProv_cavern144.pos",
                             "survex-tests/cmap.sht", "survex-tests/cmapstn.adj"}) {
        velModel model(&renderer_);
        EXPECT_TRUE(model.loadFile((dir + name).c_str(), false, nullptr))
            << name << ": " << lastError();
        EXPECT_FALSE(model.savedPoints.empty()) << name;
    }
}

// The NVM reader is a row of the table like any other: no Engine has to install it.
TEST_F(ModelTest, NvmFilesLoadWithoutAnEngineAndMissingOnesLeaveTheModelAlone) {
    velModel model(&renderer_);
    const std::string nvm = std::string(VELMO_TEST_DATA) + "/nvm/visualsfm/model.nvm";
    ASSERT_TRUE(model.loadFile(nvm.c_str(), false, nullptr)) << lastError();
    EXPECT_GT(model.vertexCount, 0u);
    EXPECT_NE(model.nvm, nullptr);

    velModel missing(&renderer_);
    // A missing file fails, and its name appears in the error. The model keeps the name asked for
    // and has no flags set, not even Loaded.
    EXPECT_FALSE(missing.loadFile("C:\\photos\\scene.nvm", false, nullptr));
    EXPECT_NE(std::string(lastError()).find("scene.nvm"), std::string::npos);
    EXPECT_EQ(missing.fileName, "C:\\photos\\scene.nvm")
        << "an empty slot keeps the name asked for";
    EXPECT_EQ(missing.flags, 0u);
}

TEST_F(ModelTest, RealFilesFromOtherProgramsLoadOrAreRefused) {
    struct Case {
        const char* file;
        bool loads;
        uint32_t vertices, faces;
        const char* error;  // %s: the path
    };
    // The counts stay zero for a refused file. Each error is a printf format whose %s is filled
    // with the full path before it is compared.
    const Case cases[] = {
        {"suzanne_cc.off", true, 1966, 968, nullptr},
        {"tetra_ml.off", true, 4, 4, nullptr},
        {"cube.off", false, 0, 0, "Premature end of line in '%s', while reading face 0 of 6"},
        {"textured_square_oogl.off", false, 0, 0, "Wrong (C)OFF header in file: %s"},
        {"whitespace.off", false, 0, 0, "Wrong (C)OFF header in file: %s"},
        {"comments.off", false, 0, 0, "No information on number of points/faces in file: %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kData + c.file;
        velModel model(&renderer_);
        ASSERT_EQ(model.loadFile(path.c_str(), false, nullptr), c.loads) << lastError();
        EXPECT_EQ(model.vertexCount, c.vertices);
        EXPECT_EQ(model.faceCount, c.faces);
        if (!c.loads) {
            char expected[512];
            // 512 bytes holds each format with the test data path in it. snprintf truncates rather
            // than overflows if a path is longer.
            std::snprintf(expected, sizeof expected, c.error, path.c_str());
            EXPECT_STREQ(lastError(), expected);
        }
    }
    velModel tetra(&renderer_);
    ASSERT_TRUE(tetra.loadFile((kData + "tetra_ml.off").c_str(), false, nullptr));
    EXPECT_EQ(tetra.vertices[2].r, 128);  // "0 1 0 128 0 255 255": alpha is ignored
    EXPECT_EQ(tetra.vertices[2].b, 255);
    EXPECT_FLOAT_EQ(tetra.vertices[2].y, 1.0f);
    // Face indices are kept as written in the file, with no reordering.
    EXPECT_EQ(tetra.faces[3].b, 2u);
}

TEST_F(ModelTest, DisplayCommandsSetOneModeAndBoundTheDecimation) {
    velModel model(&renderer_);
    model.flags = ShowPoints | ShowFaces | HasColors;
    const struct {
        DisplayCommand command;
        uint32_t shown;
    } modes[] = {{DisplayCommand::Edges, ShowEdges},
                 {DisplayCommand::Faces, ShowFaces},
                 {DisplayCommand::Points, ShowPoints},
                 {DisplayCommand::None, 0}};
    // Each mode command leaves exactly one display bit, None clears all three, and HasColors
    // survives every change.
    for (const auto& m : modes) {
        applyDisplay(model, m.command);
        EXPECT_EQ(model.flags, m.shown | HasColors);
    }
    applyDisplay(model, DisplayCommand::Refine);
    EXPECT_EQ(model.decimationRate, 0u);
    // Generalize stops at 16 and Refine stops at 0. Each command still notifies the renderer: 4
    // modes, 1 Refine, 20 Generalize and 1 Refine make 26, including those that were clamped.
    for (int i = 0; i < 20; ++i) applyDisplay(model, DisplayCommand::Generalize);
    EXPECT_EQ(model.decimationRate, 16u);
    applyDisplay(model, DisplayCommand::Refine);
    EXPECT_EQ(model.decimationRate, 15u);
    EXPECT_EQ(renderer_.modelChanges, 26);
}

TEST_F(ModelTest, DisplayModeSurvivesReloadUnlessNone) {
    const std::string mesh = kData + "tetra_ml.off";
    velModel model(&renderer_);
    ASSERT_TRUE(model.loadFile(mesh.c_str(), false, nullptr));
    applyDisplay(model, DisplayCommand::Points);
    // A reload keeps a chosen mode, and finishLoad still adds ShowFaces because the tetrahedron
    // has faces. After None there is no mode to keep, so only faces are chosen.
    ASSERT_TRUE(model.loadFile(mesh.c_str(), false, nullptr));
    EXPECT_EQ(model.flags & (ShowPoints | ShowFaces | ShowEdges),
              static_cast<uint32_t>(ShowPoints | ShowFaces));
    applyDisplay(model, DisplayCommand::None);
    ASSERT_TRUE(model.loadFile(mesh.c_str(), false, nullptr));
    EXPECT_EQ(model.flags & (ShowPoints | ShowFaces | ShowEdges), static_cast<uint32_t>(ShowFaces));
}

TEST_F(ModelTest, InfoTextOfUnloadedModel) {
    velModel model(&renderer_);
    // Every line ends in CRLF and every coefficient shows its sign with six decimals. Both
    // matrices start as identity, so their scales are 1.
    const char* identity =
        "x' = +1.000000*x +0.000000*y +0.000000*z +0.000000\r\n"
        "y' = +0.000000*x +1.000000*y +0.000000*z +0.000000\r\n"
        "z' = +0.000000*x +0.000000*y +1.000000*z +0.000000\r\n"
        "model 0 transform matrix x 1.000000 0.000000 0.000000 0.000000 "
        "y 0.000000 1.000000 0.000000 0.000000 z 0.000000 0.000000 1.000000 0.000000\r\n";
    EXPECT_EQ(modelInfoText(model),
              std::string("Vert count 0, face count 0\r\nAffine matrix:\r\n") + identity +
                  "\r\nModelview matrix:\r\n" + identity + "\r\nScales: affine 1 modelview 1\r\n");
}

TEST_F(ModelTest, InfoTextReadsRowsOfColumnMajorMatrix) {
    velModel model(&renderer_);
    // Storage is column-major, so index = column * 4 + row. The affine scale is the length of the
    // first column, here |(0, 2, 0)| = 2.
    model.affineMatrix[0] = 0.0f;    // row 0, column 0
    model.affineMatrix[1] = 2.0f;    // row 1, column 0: scale is |(0, 2, 0)|
    model.affineMatrix[12] = -3.5f;  // row 0, column 3
    const std::string text = modelInfoText(model);
    EXPECT_NE(text.find("x' = +0.000000*x +0.000000*y +0.000000*z -3.500000\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("y' = +2.000000*x +1.000000*y"), std::string::npos);
    EXPECT_NE(
        text.find("model 0 transform matrix x 0.000000 0.000000 0.000000 -3.500000 y 2.000000"),
        std::string::npos);
    EXPECT_NE(text.find("Scales: affine 2 modelview 1\r\n"), std::string::npos);
}

TEST_F(ModelTest, ComputeNormalsWeighsFacesAndNeedsALoadedModel) {
    velModel model(&renderer_);
    model.resizeBuffers(5, 2);
    const float corners[5][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {7, 7, 7}};
    for (int i = 0; i < 5; ++i) {
        model.vertices[i].x = corners[i][0];
        model.vertices[i].y = corners[i][1];
        model.vertices[i].z = corners[i][2];
        model.vertices[i].nx = 0.5f;
    }
    // The raw cross products are (0, 0, 4) and (0, 2, 0), twice each face's area, so a larger face
    // counts more. Vertex 0 shares both faces and sums them to (0, 2, 4). Vertices 2 and 3 each
    // touch one face, and vertex 4 touches none, so it ends as a zero vector.
    model.faces[0] = {0, 1, 2};  // normal +z, area 2
    model.faces[1] = {0, 3, 1};  // normal +y, area 1
    model.computeNormals();
    // Without the Loaded flag computeNormals does nothing, so the preset 0.5 survives.
    EXPECT_EQ(model.vertices[0].nx, 0.5f);  // not loaded: untouched
    model.finishLoad();
    model.computeNormals();
    EXPECT_TRUE(model.flags & HasNormals);
    const VertexRecord& shared = model.vertices[0];  // (0, 2, 4) normalised
    EXPECT_FLOAT_EQ(shared.ny, 2.0f / std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(shared.nz, 4.0f / std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(model.vertices[2].nz, 1.0f);
    EXPECT_FLOAT_EQ(model.vertices[3].ny, 1.0f);
    EXPECT_EQ(model.vertices[4].nx + model.vertices[4].ny + model.vertices[4].nz, 0.0f);

    velModel cloud(&renderer_);
    ASSERT_TRUE(cloud.loadFile((kData + "tetra_ml.off").c_str(), false, nullptr));
    // Loaded survives the resize, so normals are computed. With no faces, every normal is zeroed,
    // including the preset 3, and HasNormals is still set.
    cloud.resizeBuffers(4, 0);
    cloud.vertices[1].nx = 3.0f;
    cloud.computeNormals();
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cloud.vertices[i].nx, 0.0f);
        EXPECT_EQ(cloud.vertices[i].nz, 0.0f);
    }
    EXPECT_TRUE(cloud.flags & HasNormals);
}

TEST_F(ModelTest, SavedPointsAreReplacedDeletedAndSeenThroughTheMatrix) {
    velModel model(&renderer_);
    setSavedPoint(model, "b", 1, 1, 1);
    setSavedPoint(model, "a", 9, 9, 9);
    // Setting an existing name replaces its point, and deleting an unknown name changes nothing.
    setSavedPoint(model, "b", 1, 2, 3);
    deleteSavedPoint(model, "a");
    deleteSavedPoint(model, "missing");
    ASSERT_EQ(model.savedPoints.size(), 1u);
    EXPECT_EQ(model.savedPoints.at("b").z, 3.0f);

    // Through the matrix, point (1, 2, 3) becomes (11, 4, 3). Looking along +z, the camera ends 3
    // units behind it at z = 0, and its yaw is left alone.
    model.affineMatrix[12] = 10.0f;  // translate x by 10
    model.affineMatrix[5] = 2.0f;    // scale y by 2
    NullRenderer camera;
    camera.yaw = static_cast<float>(M_PI / 2);  // looking along +z
    camera.pitch = 0.0f;
    seeSavedPoint(model, "b", camera);
    EXPECT_NEAR(camera.x, 11.0f, 1e-5);
    EXPECT_NEAR(camera.y, 4.0f, 1e-5);
    EXPECT_NEAR(camera.z, 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(camera.yaw, static_cast<float>(M_PI / 2));

    // At pitch pi/6 the camera steps back by the same 3 units along its view: x drops by 3
    // cos(pi/6) and y by 3 sin(pi/6) = 1.5.
    camera.yaw = 0.0f;
    camera.pitch = static_cast<float>(M_PI / 6);
    seeSavedPoint(model, "b", camera);
    EXPECT_NEAR(camera.x, 11.0f - 3.0f * std::cos(M_PI / 6), 1e-5);
    EXPECT_NEAR(camera.y, 4.0f - 1.5f, 1e-5);
    // An unknown name leaves the camera where it was, so y is still 4 - 1.5 = 2.5.
    seeSavedPoint(model, "nothing", camera);
    EXPECT_NEAR(camera.y, 2.5f, 1e-5);
}

}  // namespace
