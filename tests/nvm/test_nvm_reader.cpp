// Reading NVM reconstructions: files written by real programs checked against the
// writer's own text model, every refusal with its message, and the bookkeeping that
// browsing relies on (camProjs slices, camera order, discarding).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "nvm/CameraMatrices.h"
#include "nvm/NvmData.h"
#include "render/NullRenderer.h"
#include "support/ScratchDir.h"

namespace {

const std::string kData = VELMO_TEST_DATA "/nvm/";

// One image record from COLMAP's images.txt: the quaternion in file order (passed to
// setCameraRotation in that order), the translation, the photograph's name, and the feature
// positions that have a 3-D point.
struct ColmapImage {
    double q[4], t[3];
    std::string name;
    std::vector<std::pair<double, double>> seen;  // features that have a 3-D point
};

// COLMAP's images.txt: a pose line, then a line of (x, y, point id) triples.
std::vector<ColmapImage> readColmapImages(const std::string& path) {
    // If the file cannot be opened, the first getline fails and an empty vector comes back; the
    // caller's size assertion then fails.
    std::ifstream in(path);
    std::vector<ColmapImage> images;
    std::string line;
    while (std::getline(in, line)) {
        // Comment and blank lines are skipped only where a pose line is expected; the features
        // line after a pose is always consumed, even when it is empty.
        if (line.empty() || line[0] == '#') continue;
        ColmapImage image;
        // id and cameraId are read only to move the stream on to the name.
        int id = 0, cameraId = 0;
        std::istringstream pose(line);
        pose >> id >> image.q[0] >> image.q[1] >> image.q[2] >> image.q[3] >> image.t[0] >>
            image.t[1] >> image.t[2] >> cameraId >> image.name;
        std::getline(in, line);
        std::istringstream features(line);
        double x, y;
        long long point;
        // Reading stops at the first incomplete triple; point id -1 marks a 2-D feature with no
        // 3-D point, which has no NVM measurement, so it is left out.
        while (features >> x >> y >> point)
            if (point != -1) image.seen.emplace_back(x, y);
        images.push_back(image);
    }
    return images;
}

// Linear search by fileName; returns the first match, or nullptr when no camera has that name.
const NvmCamera* cameraNamed(const NvmData& nvm, const std::string& name) {
    for (const NvmCamera& c : nvm.cameras)
        if (c.fileName == name) return &c;
    return nullptr;
}

class NvmReader : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with no held log lines, so messages from earlier tests cannot satisfy
        // its checks.
        resetLog();
        setLogLevel(2);
    }
    // Loads text written to a scratch file; returns lastError ("" on success).
    std::string loadText(const std::string& text, int modelIndex = 0) {
        // Every call overwrites r.nvm and loads into the same NvmData; path is kept so that
        // expected messages can include it.
        path = dir.write("r.nvm", text);
        return loadNvm(nvm, path.c_str(), modelIndex) ? std::string() : std::string(lastError());
    }
    ScratchDir dir;
    std::string path;
    NvmData nvm{nullptr, nullptr};
};

// The centre of a COLMAP image is -R^T t; the NVM holds the same camera as its
// quaternion and that centre, and every measurement in pixels from the top-left corner.
TEST_F(NvmReader, ColmapFileMatchesColmapsOwnModel) {
    const std::string file = kData + "colmap-leuven/leuven.nvm";
    ASSERT_TRUE(loadNvm(nvm, file.c_str(), 0)) << lastError();
    // The test's file has two cameras and 305 points, and its directory is the folder part of the
    // path.
    EXPECT_EQ(nvm.count, 2u);
    EXPECT_EQ(nvm.pointCount, 305u);
    EXPECT_EQ(nvm.directory, kData + "colmap-leuven");
    const auto images = readColmapImages(kData + "colmap-leuven/images.txt");
    ASSERT_EQ(images.size(), 2u);
    for (const ColmapImage& image : images) {
        const NvmCamera* camera = cameraNamed(nvm, image.name);
        ASSERT_NE(camera, nullptr) << image.name;
        EXPECT_NEAR(camera->focal, 627.827332, 1e-3);
        NvmCamera expected;
        // The expected rotation comes from the reader's own quaternion conversion, so this
        // compares the stored matrix and centre, not the conversion formula.
        setCameraRotation(expected, float(image.q[0]), float(image.q[1]), float(image.q[2]),
                          float(image.q[3]));
        for (int r = 0; r < 3; ++r) {
            double c = 0;
            for (int k = 0; k < 3; ++k) {
                // at(expected.rotation, k, r) is the transpose, so c accumulates -(R^T t)[r], the
                // camera centre on axis r.
                c -= at(expected.rotation, k, r) * image.t[k];
                // Inside the same loop each of the nine rotation elements is compared exactly
                // once.
                EXPECT_NEAR(at(camera->rotation, r, k), at(expected.rotation, r, k), 1e-6);
            }
            EXPECT_NEAR(camera->centre[r], c, 1e-5) << image.name << " axis " << r;
        }
        ASSERT_EQ(camera->projCount, image.seen.size()) << image.name;
        for (unsigned i = 0; i < camera->projCount; ++i) {
            // camProjs maps a position in the camera's slice, starting at projFirst, to an index
            // into measurements.
            const NvmMeasurement& m = nvm.measurements[nvm.camProjs[camera->projFirst + i]];
            bool found = false;
            // The match ignores order, because the NVM may list a camera's measurements in a
            // different order from images.txt; 0.01 px allows for rounding in the text.
            for (auto [x, y] : image.seen)
                found |= std::fabs(x - m.x) < 0.01 && std::fabs(y - m.y) < 0.01;
            EXPECT_TRUE(found) << image.name << " measurement " << i;
        }
    }
}

TEST_F(NvmReader, VisualSfmFileLoadsWithTabsAndTrailer) {
    const std::string file = kData + "visualsfm/model.nvm";
    ASSERT_TRUE(loadNvm(nvm, file.c_str(), 0)) << lastError();
    EXPECT_EQ(nvm.count, 22u);
    EXPECT_EQ(nvm.pointCount, 853u);
    EXPECT_EQ(nvm.cameras[0].fileName, "PIC_0001.JPG");
    EXPECT_FLOAT_EQ(nvm.cameras[0].focal, 2685.98071289f);
    EXPECT_FLOAT_EQ(nvm.cameras[0].centre[2], 0.150024231157f);
    EXPECT_EQ(nvm.cameras[21].fileName, "PIC_0022.JPG");
    // Its trailer ("0", a comment, "1 0") is the next reconstruction: zero cameras.
    NvmData second(nullptr, nullptr);
    EXPECT_FALSE(loadNvm(second, file.c_str(), 1));
    EXPECT_STREQ(lastError(), ("Cannot load " + file + ": Suspicious camera count (0)").c_str());
}

// camProjs holds every measurement once, grouped by camera in index order, each slice
// in file order; cameraOrder starts as the identity and no camera is active.
TEST_F(NvmReader, MeasurementsAreIndexedByCamera) {
    // Cameras carry ten numbers here. The points give, in file order, measurements m0 cam 2, m1
    // cam 0, m2 cam 2, m3 cam 0 and m4 cam 2; point 1's colour is written 0x10 010 1, and point
    // 2's measurements start at index 3.
    ASSERT_EQ(loadText("NVM_V3\n3\n"
                       "a.jpg 100 1 0 0 0 0 0 0 0 0\nb.jpg 100 1 0 0 0 1 0 0 0 0\n"
                       "c.jpg 100 1 0 0 0 2 0 0 0 0\n"
                       "3\n"
                       "0 0 0 255 256 -1 2 2 7 1 2 0 9 3 4\n"
                       "1 1 1 0x10 010 1 1 2 0 5 6\n"
                       "2 2 2 1 2 3 2 0 0 7 8 2 1 9 10\n"),
              "");
    ASSERT_EQ(nvm.measurementCount, 5u);
    EXPECT_EQ(nvm.points[0].r, 255);
    EXPECT_EQ(nvm.points[0].g, 0);    // 256 keeps its low 8 bits
    EXPECT_EQ(nvm.points[0].b, 255);  // so does -1
    EXPECT_EQ(nvm.points[1].r, 16);   // automatic base
    EXPECT_EQ(nvm.points[1].g, 8);
    EXPECT_EQ(nvm.points[2].firstMeasurement, 3);
    EXPECT_EQ(nvm.points[2].measurementCount, 2);
    // Grouped by camera: camera 0 has m1 and m3, camera 1 none, and camera 2 has m0, m2 and m4,
    // each in file order.
    const unsigned expected[] = {1, 3, 0, 2, 4};
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(nvm.camProjs[i], expected[i]) << i;
    EXPECT_EQ(nvm.cameras[0].projFirst, 0u);
    EXPECT_EQ(nvm.cameras[0].projCount, 2u);
    // An empty slice still records where it would begin: the end of camera 0's slice, 2.
    EXPECT_EQ(nvm.cameras[1].projFirst, 2u);
    EXPECT_EQ(nvm.cameras[1].projCount, 0u);
    EXPECT_EQ(nvm.cameras[2].projCount, 3u);
    // Browsing state after a load: cameras in index order and no active camera.
    EXPECT_EQ(nvm.cameraOrder, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(nvm.activeCamera, 0);
    EXPECT_EQ(nvm.activeCameraPtr, nullptr);
    // measurements[3] is point 2's first measurement: camera 0 at (7, 8).
    EXPECT_FLOAT_EQ(nvm.measurements[3].x, 7);
    EXPECT_EQ(nvm.measurements[3].point, 2);
}

TEST_F(NvmReader, RotationFromQuaternionAndItsInverse) {
    // The header line need not be NVM_V3. Camera lines with eight numbers and with ten numbers
    // both load, and a point with zero measurements is accepted.
    ASSERT_EQ(loadText("any header FixedK 1 2 3 4\n2\n"
                       "id.jpg 50 1 0 0 0 1 2 3 0 0\n"
                       "turn.jpg 60 0.7071068 0 0.7071068 0 0 0 0\n"
                       "1\n0 0 0 1 1 1 0\n"),
              "");
    const NvmCamera& id = nvm.cameras[0];
    // The rotation is a 4x4 matrix, so the identity has ones at indices 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(id.rotation[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(id.viewDir[2], 1);
    // A quarter turn about y: the viewing direction (row 2 of R) becomes -x.
    const NvmCamera& turn = nvm.cameras[1];
    EXPECT_NEAR(turn.viewDir[0], -1, 1e-6);
    EXPECT_NEAR(turn.viewDir[2], 0, 1e-6);
    // Checks that rotation times inverseRotation is the 4x4 identity, element by element.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float product = 0;
            for (int k = 0; k < 4; ++k)
                product += at(turn.rotation, r, k) * at(turn.inverseRotation, k, c);
            EXPECT_NEAR(product, r == c ? 1 : 0, 1e-6);
        }
}

// Writers round their quaternions; one far from unit length would scale R. Each is
// normalised, so R is a rotation: orthonormal rows, determinant 1.
TEST_F(NvmReader, QuaternionsAreNormalised) {
    // Quaternion (2,0,0,0) has length 2 and (0.5,0,0.5,0) length about 0.707. After normalising
    // they must give the identity and the quarter turn about y; odd.jpg is an arbitrary non-unit
    // quaternion.
    ASSERT_EQ(loadText("h\n3\nid.jpg 1 2 0 0 0 0 0 0\n"
                       "turn.jpg 1 0.5 0 0.5 0 0 0 0\n"
                       "odd.jpg 1 3 -1 2 0.5 0 0 0\n"
                       "0\n"),
              "");
    const NvmCamera& id = nvm.cameras[0];
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(id.rotation[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_NEAR(nvm.cameras[1].viewDir[0], -1, 1e-6);  // a quarter turn about y
    for (const NvmCamera& c : nvm.cameras) {
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                float dot = 0;
                for (int k = 0; k < 3; ++k) dot += at(c.rotation, a, k) * at(c.rotation, b, k);
                EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-6) << c.fileName;
            }
        // Determinant by cofactor expansion along row 0; +1 rules out a reflection.
        const float det = at(c.rotation, 0, 0) * (at(c.rotation, 1, 1) * at(c.rotation, 2, 2) -
                                                  at(c.rotation, 1, 2) * at(c.rotation, 2, 1)) -
                          at(c.rotation, 0, 1) * (at(c.rotation, 1, 0) * at(c.rotation, 2, 2) -
                                                  at(c.rotation, 1, 2) * at(c.rotation, 2, 0)) +
                          at(c.rotation, 0, 2) * (at(c.rotation, 1, 0) * at(c.rotation, 2, 1) -
                                                  at(c.rotation, 1, 1) * at(c.rotation, 2, 0));
        EXPECT_NEAR(det, 1, 1e-6) << c.fileName;
    }
}

// Camera-only exports (OpenSfM writes "0" points unless asked for them) load: the
// photographs can still be browsed and re-projected. Zero cameras stay refused.
TEST_F(NvmReader, ZeroPointsAreACameraOnlyReconstruction) {
    // A blank line after the header, a point count of 0, and trailing counts with blank lines
    // after the first reconstruction.
    ASSERT_EQ(loadText("NVM_V3\n\n2\nimages/a.jpg 3000 1 0 0 0 1 2 3 0 0\n"
                       "images/b.jpg 3000 1 0 0 0 4 5 6 0 0\n0\n\n0\n\n0"),
              "");
    EXPECT_EQ(nvm.count, 2u);
    EXPECT_EQ(nvm.pointCount, 0u);
    EXPECT_EQ(nvm.measurementCount, 0u);
    EXPECT_TRUE(nvm.camProjs.empty());
    EXPECT_EQ(nvm.cameras[1].projCount, 0u);
    EXPECT_EQ(nvm.cameraOrder, (std::vector<unsigned>{0, 1}));
    // With no measurements, nothing lies below -0.5 px, so the file is not treated as
    // centre-relative.
    EXPECT_FALSE(nvm.centreRelative);
}

// A point seen by many photographs makes a line far longer than any buffer size chosen
// in advance (VisualSFM files of a few hundred cameras have lines of tens of kilobytes).
TEST_F(NvmReader, LinesOfAnyLength) {
    const int seen = 30000;  // about 600 kB: more than the reader's first buffer
    // Two cameras and two points: the first point is written on one very long line.
    std::string text = "NVM_V3\n2\na.jpg 1 1 0 0 0 0 0 0\nb.jpg 1 1 0 0 0 0 0 0\n2\n";
    text += "1 2 3 4 5 6 " + std::to_string(seen);
    for (int i = 0; i < seen; ++i)
        text += " " + std::to_string(i % 2) + " " + std::to_string(i) + " 12.5 7.25";
    // A short point after the long line checks that reading resumes at the right place.
    text += "\n9 9 9 0 0 0 1 1 0 3 4\n";
    ASSERT_EQ(loadText(text), "");
    EXPECT_EQ(nvm.measurementCount, unsigned(seen) + 1);
    EXPECT_EQ(nvm.points[0].measurementCount, seen);
    EXPECT_EQ(nvm.cameras[0].projCount, unsigned(seen / 2));
    // measurements[seen - 1] is the last measurement of the long line.
    EXPECT_FLOAT_EQ(nvm.measurements[seen - 1].y, 7.25f);
    EXPECT_FLOAT_EQ(nvm.points[1].x, 9);
}

TEST_F(NvmReader, LaterReconstructionsAreReachedByIndex) {
    // The first reconstruction has one camera and a point with no measurements. After a blank
    // line, the second has two cameras and one point seen by camera 1.
    const std::string two =
        "NVM_V3\n\n1\na.jpg 1 1 0 0 0 0 0 0\n1\n0 0 0 0 0 0 0\n\n"
        "2\nb.jpg 1 1 0 0 0 0 0 0\nc.jpg 1 1 0 0 0 0 0 0\n"
        "1\n5 5 5 1 1 1 1 1 0 3 3\n";
    ASSERT_EQ(loadText(two, 1), "");
    EXPECT_EQ(nvm.count, 2u);
    EXPECT_EQ(nvm.cameras[0].fileName, "b.jpg");
    // Camera indices count within the loaded reconstruction, so 1 is c.jpg.
    EXPECT_EQ(nvm.measurements[0].camera, 1);
    EXPECT_EQ(loadText(two, 3), "Cannot load " + path + ": Model index past EOF");
    // While an earlier reconstruction is being skipped, damage in it ("1 x", or three cameras with
    // only two lines) is reported as Model index past EOF, not as the parse error that index 0
    // would give.
    EXPECT_EQ(loadText("h\n1 x\n", 1), "Cannot load " + path + ": Model index past EOF");
    EXPECT_EQ(loadText("h\n3\na\nb\n", 1), "Cannot load " + path + ": Model index past EOF");
}

struct BadCase {
    const char* text;
    const char* message;  // after "Cannot load <path>: "
};

// Every refusal leaves the NvmData empty.
TEST_F(NvmReader, RefusedFilesSayWhyAndKeepNothing) {
    // cam is a valid eight-number camera line; pt is the six numbers of a point before its
    // measurement count.
    const std::string cam = "c.jpg 1 1 0 0 0 0 0 0\n";
    const std::string pt = "0 0 0 1 2 3 ";
    // Counts are echoed as written, so 0x100000000 and the 23-digit number appear as they stand.
    // The numbers in parentheses are 0-based camera or point indices, while line numbers in the
    // last two cases count from 1. Camera lines are refused for a missing number, a trailing 0x, a
    // NaN focal, 1e39, or a zero quaternion (with or without -0). Camera index 1 with only one
    // camera, as well as -1 and 0x100000000, is out of range.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Cannot read header"},
        {"NVM_V3\n", "Premature end of file while reading camera count"},
        {"NVM_V3\n  \n\t\n", "Premature end of file while reading camera count"},
        {"NVM_V3\n2 x\n", "Bogus data past camera count ( x)"},
        {"NVM_V3\nabc\n", "Bogus data past camera count (abc)"},
        {"NVM_V3\n0\n", "Suspicious camera count (0)"},
        {"NVM_V3\n9000\n", "Suspicious camera count (9000)"},
        {"NVM_V3\n-1\n", "Suspicious camera count (-1)"},
        {"NVM_V3\n0x100000000\n", "Suspicious camera count (0x100000000)"},
        {"NVM_V3\n99999999999999999999999\n", "Suspicious camera count (99999999999999999999999)"},
        {"NVM_V3\n2\n" + cam, "Premature end of file while reading camera information (1)"},
        {"NVM_V3\n2\n" + cam + "d.jpg 1 1 0 0 0 0 0\n", "Incomprehensible camera data (1)"},
        {"NVM_V3\n1\nd.jpg 1 1 0 0 0 0 0 0x\n", "Incomprehensible camera data (0)"},
        {"NVM_V3\n1\nd.jpg nan 1 0 0 0 0 0 0\n", "Incomprehensible camera data (0)"},
        {"NVM_V3\n1\nd.jpg 1 1 0 0 0 1e39 0 0\n", "Incomprehensible camera data (0)"},
        {"NVM_V3\n1\nd.jpg 1 0 0 0 0 0 0 0\n", "Incomprehensible camera data (0)"},
        {"NVM_V3\n1\nd.jpg 1 0 0 0 -0 0 0 0\n", "Incomprehensible camera data (0)"},
        {"NVM_V3\n1\n" + cam, "Premature end of file while reading point count"},
        {"NVM_V3\n1\n" + cam + "1;\n", "Bogus data past point count (;)"},
        {"NVM_V3\n1\n" + cam + "10000001\n", "Suspicious point count (10000001)"},
        {"NVM_V3\n1\n" + cam + "2\n" + pt + "0\n",
         "Premature end of file while reading point information (1)"},
        {"NVM_V3\n1\n" + cam + "1\n0 0 0 1 2 3\n",
         "Incomprehensible point data - cannot get measurement count (0)"},
        {"NVM_V3\n1\n" + cam + "1\n0 0 inf 1 2 3 0\n",
         "Incomprehensible point data - cannot get measurement count (0)"},
        {"NVM_V3\n1\n" + cam + "1\n" + pt + "2 0 0 1 1\n",
         "Incomprehensible point data - cannot retrieve all measurements (0)"},
        {"NVM_V3\n1\n" + cam + "1\n" + pt + "1 0 0 1 x\n",
         "Incomprehensible point data - cannot retrieve all measurements (0)"},
        {"NVM_V3\n1\n" + cam + "1\n" + pt + "4000000000 0 0 1 1\n",
         "Incomprehensible point data - cannot retrieve all measurements (0)"},
        {"NVM_V3\n1\n" + cam + "1\n" + pt + "1 1 0 1 1\n",
         "Incomprehensible point data - camera index out of range (0)"},
        {"NVM_V3\n1\n" + cam + "1\n" + pt + "1 -1 0 1 1\n",
         "Incomprehensible point data - camera index out of range (0)"},
        {"NVM_V3\n1\n" + cam + "1\n" + pt + "1 0x100000000 0 1 1\n",
         "Incomprehensible point data - camera index out of range (0)"},
        {"NVM_V3\r1\rc.jpg 1 1 0 0 0 0 0 0\r1\r0 0 0 0 0 0 0\r",
         "Carriage return without line feed in line (1)"},
        {"NVM_V3\n1\n" + std::string("c.jpg 1 1 0\0 0 0 0 0 0\n", 24), "NUL byte in line (3)"},
    };
    // The same NvmData is reused for every case; each refusal must leave all counts zero and all
    // arrays empty.
    for (const auto& [text, message] : cases) {
        const std::string error = loadText(text);
        EXPECT_EQ(error, "Cannot load " + path + ": " + message) << text.substr(0, 80);
        EXPECT_EQ(nvm.count + nvm.pointCount + nvm.measurementCount, 0u);
        EXPECT_TRUE(nvm.cameras.empty() && nvm.points.empty() && nvm.measurements.empty());
    }
}

// Blank-only lines are empty lines, trailing blanks after a count are not data, CRLF
// line ends and a last line without a line feed read as usual.
TEST_F(NvmReader, BlanksAndLineEndsAreNotData) {
    // Header with a trailing blank and CRLF, blank-only lines, a tab inside a camera line, padded
    // counts, and a final line without a line feed.
    EXPECT_EQ(loadText("NVM_V3 \r\n \r\n\t\r\n1 \t\r\nc.jpg\t1 1 0 0 0 0 0 0 0 0 \r\n\r\n"
                       "  1  \r\n 0 0 0 1 2 3 1 0 0 4.5 -2"),
              "");
    EXPECT_EQ(nvm.pointCount, 1u);
    EXPECT_FLOAT_EQ(nvm.measurements[0].y, -2);
    // A 5000-character line is read whole and fails only because it has no numbers.
    EXPECT_EQ(loadText("NVM_V3\n1\n" + std::string(5000, 'a') + "\n"),
              "Cannot load " + path + ": Incomprehensible camera data (0)");
}

TEST_F(NvmReader, MissingFileAndFolderAreRefusedWhenOpened) {
    // The open failure appends the system's error text.
    EXPECT_FALSE(loadNvm(nvm, (dir.path / "none.nvm").c_str(), 0));
    EXPECT_EQ(std::string(lastError()),
              "Cannot open " + (dir.path / "none.nvm").string() + ": No such file or directory");
    // A folder opens but is refused before any reading.
    EXPECT_FALSE(loadNvm(nvm, dir.path.c_str(), 0));
    EXPECT_EQ(std::string(lastError()), "Not a regular file: " + dir.path.string());
}

// The directory is everything before the later of '/' and '\\'. It is "." when neither appears and
// "" when the only separator comes first.
TEST_F(NvmReader, DirectoryIsCutAtTheLastSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c.nvm", "a/b"}, {"a\\b/c\\d.nvm", "a\\b/c"}, {"x.nvm", "."}, {"/x.nvm", ""}};
    for (auto [given, directory] : cases) {
        NvmData d(nullptr, nullptr);
        // These files do not exist, so the result is ignored; path and directory are set even
        // though the open fails.
        loadNvm(d, given, 0);
        EXPECT_EQ(d.path, given);
        EXPECT_EQ(d.directory, directory) << given;
    }
}

// Many lines across the reader's buffer and a long measurement array.
TEST_F(NvmReader, LargeFileReadsEveryMeasurement) {
    std::string text = "NVM_V3\n3\n";
    for (int c = 0; c < 3; ++c) text += "c" + std::to_string(c) + ".jpg 1 1 0 0 0 0 0 0\n";
    const int points = 20000;
    text += std::to_string(points) + "\n";
    for (int p = 0; p < points; ++p) {
        // Point p is seen by all three cameras, as feature 7, at x = p and y = 1.5.
        text += std::to_string(p) + " 0 0 1 2 3 3";
        for (int c = 0; c < 3; ++c)
            text += " " + std::to_string(c) + " 7 " + std::to_string(p) + " 1.5";
        text += "\n";
    }
    ASSERT_EQ(loadText(text), "");
    ASSERT_EQ(nvm.measurementCount, 3u * points);
    // The measurement array holds no spare capacity after loading.
    EXPECT_EQ(nvm.measurements.capacity(), nvm.measurements.size());
    for (int c = 0; c < 3; ++c) {
        const NvmCamera& cam = nvm.cameras[size_t(c)];
        ASSERT_EQ(cam.projCount, unsigned(points));
        // Slices keep file order, so each camera's last entry comes from the last point, whose x
        // is points - 1.
        const NvmMeasurement& last = nvm.measurements[nvm.camProjs[cam.projFirst + points - 1]];
        EXPECT_EQ(last.camera, c);
        EXPECT_FLOAT_EQ(last.x, float(points - 1));
    }
}

// Discarding releases the overlay through the renderer and forgets a texture camera
// that belonged to the data, but not one of other data.
TEST(NvmDiscard, ClearsTheRenderersTextureCameraWhenItWasOurs) {
    ScratchDir dir;
    const std::string file = dir.write("d.nvm", "h\n1\nc.jpg 1 1 0 0 0 0 0 0\n1\n0 0 0 0 0 0 0\n");
    NullRenderer renderer;
    // Both NvmData objects share one renderer; its textureCamera may point into either one's
    // cameras.
    auto ours = std::make_unique<NvmData>(nullptr, &renderer);
    NvmData other(nullptr, &renderer);
    ASSERT_TRUE(loadNvm(*ours, file.c_str(), 0));
    ASSERT_TRUE(loadNvm(other, file.c_str(), 0));
    renderer.textureCamera = &other.cameras[0];
    // Destroying ours leaves a textureCamera that points into other.
    ours.reset();
    EXPECT_EQ(renderer.textureCamera, &other.cameras[0]);
    ours = std::make_unique<NvmData>(nullptr, &renderer);
    ASSERT_TRUE(loadNvm(*ours, file.c_str(), 0));
    renderer.textureCamera = &ours->cameras[0];
    // This time textureCamera points into ours, so destroying it clears the pointer.
    ours.reset();
    EXPECT_EQ(renderer.textureCamera, nullptr);
}

}  // namespace
