// The LAS reader: real files of LAS 1.0 to 1.4 and point formats 0 to 8 load with their
// counts, positions within 1 mm of the file's values on the survey axes, and colours
// (8-bit values kept, 16-bit ones by their high byte, intensity as grey); damaged files
// and LAZ are refused with a message and leave the model as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/ModelOrigin.h"
#include "model/ModelReaders.h"
#include "model/Progress.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "support/LasFiles.h"
#include "support/ScratchDir.h"

namespace {

// Adjacent string literals join the build-time data path with the las folder.
const std::string kData = VELMO_TEST_DATA "/las/";

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// memcpy reads a value at any offset, aligned or not, in the host's byte order; the caller must
// keep offset + sizeof(T) within the bytes.
template <typename T>
T at(const std::string& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The file's own values, decoded here from the bytes: (east, north, up) in double, the
// 16-bit colours and the intensity of every point.
struct FilePoints {
    std::vector<std::array<double, 3>> positions;
    std::vector<std::array<uint16_t, 3>> colours;
    std::vector<uint16_t> intensities;
    std::array<double, 6> bounds;  // the header's max x, min x, max y, min y, max z, min z
};

// Reads the LAS header at its fixed offsets: point data start at 96, format at 104, record length
// at 105, the 32-bit count at 107, scales at 131, offsets at 155 and bounds at 179; a 1.4 header
// of at least 375 bytes has its 64-bit count at 247.
FilePoints decode(const std::string& bytes) {
    FilePoints out;
    const uint32_t start = at<uint32_t>(bytes, 96);
    const int format = bytes[104];
    const uint16_t length = at<uint16_t>(bytes, 105);
    uint64_t count = at<uint32_t>(bytes, 107);
    if (bytes[25] >= 4 && at<uint16_t>(bytes, 94) >= 375) count = at<uint64_t>(bytes, 247);
    for (int k = 0; k < 6; ++k) out.bounds[size_t(k)] = at<double>(bytes, 179 + 8 * size_t(k));
    for (uint64_t i = 0; i < count; ++i) {
        const size_t record = start + i * length;
        std::array<double, 3> p;
        for (size_t k = 0; k < 3; ++k)
            p[k] = at<int32_t>(bytes, record + 4 * k) * at<double>(bytes, 131 + 8 * k) +
                   at<double>(bytes, 155 + 8 * k);
        out.positions.push_back(p);
        out.intensities.push_back(at<uint16_t>(bytes, record + 12));
        // kColourAt gives where a format's colour sits in a record, negative for none, in which
        // case the colour stays zero.
        const int rgb = las_test::kColourAt[format];
        std::array<uint16_t, 3> c{};
        for (size_t k = 0; rgb >= 0 && k < 3; ++k) c[k] = at<uint16_t>(bytes, record + rgb + 2 * k);
        out.colours.push_back(c);
    }
    return out;
}

// A vertex's real position on the file's axes: the model stores (north, up, east).
std::array<double, 3> eastNorthUp(const velModel& m, uint32_t i) {
    // The model stores (north, up, east) in (x, y, z); this returns (east, north, up) to match the
    // file's order.
    const VertexRecord& v = m.vertices[i];
    return {toReal(v.z, m.origin[2]), toReal(v.x, m.origin[0]), toReal(v.y, m.origin[1])};
}

// True when any held log line contains the text; lines are held only at log level 1 or above.
bool logHolds(const std::string& text) {
    for (uint32_t i = 0; i < heldLines(); ++i)
        if (std::string(heldLine(i)).find(text) != std::string::npos) return true;
    return false;
}

class LasReader : public ::testing::Test {
protected:
    // Level 1 makes the reader's information lines held, as the unit checks need.
    void SetUp() override {
        resetLog();
        setLogLevel(1);
    }
    NullRenderer renderer_;
    ScratchDir dir_;
};

// Kept keeps 8-bit values, HighByte keeps the top byte of 16-bit values, Grey comes from
// intensity, and None marks a file with no colour.
enum class Colours { Kept, HighByte, Grey, None };

// Grey and None both fall to the grey result, so a file with no colours must still match the grey
// computed from its intensities, 0 when the brightest is 0.
std::array<unsigned, 3> expected(Colours kind, const std::array<uint16_t, 3>& rgb, unsigned grey) {
    if (kind == Colours::Kept) return {rgb[0], rgb[1], rgb[2]};
    if (kind == Colours::HighByte) return {rgb[0] / 256u, rgb[1] / 256u, rgb[2] / 256u};
    return {grey, grey, grey};
}

// The scene origin is reset before each file so each chooses its own; positions must match the
// file within 1 mm, and bounds rebuilt from the loaded points must match the header's wherever it
// holds real values.
TEST_F(LasReader, RealFilesLoadWithTheirCountsPositionsAndColours) {
    struct Case {
        const char* file;
        uint32_t count;
        Colours colours;
        bool boundsWritten;  // the writer filled the header's bounds with real values
    };
    const Case cases[] = {
        {"laspy/simple.las", 1065, Colours::Kept, true},
        {"laspy/autzen.las", 106, Colours::Grey, true},
        {"laspy/simple1_3.las", 999, Colours::Grey, false},
        {"laspy/test1_4.las", 1000, Colours::Grey, true},
        {"laspy/simple1_4.las", 22600, Colours::HighByte, true},
        {"laspy/extrabytes.las", 1065, Colours::Kept, true},
        {"pdal/1.0_0.las", 1, Colours::None, true},
        {"pdal/1.0_1.las", 1, Colours::None, true},
        {"pdal/warsaw_small.las", 3000, Colours::HighByte, true},
        {"pnext/v2d0.las", 10, Colours::None, true},
        {"pnext/v3d2.las", 10, Colours::Kept, true},
        {"pnext/v4d6.las", 10, Colours::None, true},
        {"pnext/v4d7.las", 10, Colours::Kept, true},
        {"pnext/v4d8.las", 10, Colours::Kept, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        renderer_.origin = SceneOrigin{};
        velModel m(&renderer_);
        ASSERT_TRUE(m.loadFile((kData + c.file).c_str(), false, nullptr)) << lastError();
        const FilePoints file = decode(readWhole(kData + c.file));
        ASSERT_EQ(m.vertexCount, c.count);
        ASSERT_EQ(file.positions.size(), c.count);
        double worst = 0;
        // Each max starts at -1e300 and each min at 1e300, in the header's order of max x, min x
        // and so on.
        std::array<double, 6> bounds = {-1e300, 1e300, -1e300, 1e300, -1e300, 1e300};
        uint16_t brightest = 0;
        for (uint16_t level : file.intensities) brightest = std::max(brightest, level);
        for (uint32_t i = 0; i < c.count; ++i) {
            const std::array<double, 3> p = eastNorthUp(m, i);
            for (size_t k = 0; k < 3; ++k) {
                worst = std::max(worst, std::fabs(p[k] - file.positions[i][k]));
                bounds[2 * k] = std::max(bounds[2 * k], p[k]);
                bounds[2 * k + 1] = std::min(bounds[2 * k + 1], p[k]);
            }
            const VertexRecord& v = m.vertices[i];
            const std::array<uint16_t, 3>& rgb = file.colours[i];
            // Intensity scaled to 0..255 by the brightest point, rounded to nearest: 100 of 400
            // gives (25500 + 200) / 400 = 64.
            const unsigned grey =
                brightest ? (file.intensities[i] * 255u + brightest / 2) / brightest : 0;
            ASSERT_EQ((std::array<unsigned, 3>{v.r, v.g, v.b}), expected(c.colours, rgb, grey))
                << "point " << i;
        }
        EXPECT_LT(worst, 1e-3);
        for (size_t k = 0; c.boundsWritten && k < 6; ++k)
            EXPECT_NEAR(bounds[k], file.bounds[k], 1e-3) << k;
        EXPECT_EQ((m.flags & HasColors) != 0, c.colours != Colours::None);
        EXPECT_EQ(m.flags & (ShowPoints | Loaded), uint32_t(ShowPoints | Loaded));
    }
}

// Only the log is checked: a file in another unit must name the unit with "not metres", and a
// metre file or one with no coordinate system must log no such line.
TEST_F(LasReader, UnitsOtherThanTheMetreAreLoggedNotConverted) {
    struct Case {
        const char* file;
        const char* unit;  // in the log line, or null for none
    };
    const Case cases[] = {
        {"laspy/autzen.las", "in foot, not metres"},             // GeoTIFF keys and WKT
        {"laspy/test1_4.las", "in US survey foot, not metres"},  // WKT
        {"pdal/1.0_0.las", nullptr},                             // keys: metre
        {"laspy/simple1_3.las", nullptr},                        // a CRS code in the unit key
        {"laspy/simple.las", nullptr},                           // no coordinate system
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        resetLog();
        setLogLevel(1);
        velModel m(&renderer_);
        ASSERT_TRUE(m.loadFile((kData + c.file).c_str(), false, nullptr)) << lastError();
        EXPECT_EQ(logHolds("not metres"), c.unit != nullptr);
        EXPECT_TRUE(!c.unit || logHolds(c.unit));
    }
}

// A good file of format 7, damaged one way at a time.
TEST_F(LasReader, DamagedFilesAndLazAreRefusedAndTheModelKeepsItsData) {
    // A LAS 1.4 file of format 7 with three points; each case damages a fresh copy of its bytes.
    las_test::Layout layout;
    layout.minor = 4;
    layout.format = 7;
    const std::string good = las_test::file(layout, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    struct Case {
        const char* what;
        void (*damage)(std::string&);
        const char* message;
    };
    // The first case cuts 10 bytes from the last record, so only two whole records remain; the
    // 64-bit case asks for 2^62 points, printed in full in the message.
    const Case cases[] = {
        {"cut short", [](std::string& b) { b.resize(b.size() - 10); },
         "the header counts 3 points, the file holds at most 2"},
        {"32-bit count", [](std::string& b) { las_test::put(b, las_test::kLegacyCount, 9u); },
         "counts 9 points"},
        {"64-bit count",
         [](std::string& b) { las_test::put(b, las_test::kPointCount, uint64_t{1} << 62); },
         "counts 4611686018427387904 points"},
        {"format 11", [](std::string& b) { b[las_test::kPointFormat] = 11; },
         "unknown point format 11"},
        {"LAZ", [](std::string& b) { b[las_test::kPointFormat] = char(0x87); },
         "compressed LAS (LAZ) is not read"},
        {"short records",
         [](std::string& b) { las_test::put(b, las_test::kRecordLength, uint16_t{30}); },
         "point records of 30 bytes are shorter than point format 7 needs"},
        {"signature", [](std::string& b) { b[3] = 'X'; }, "not a LAS file"},
        {"too short for a header", [](std::string& b) { b.resize(200); }, "not a LAS file"},
        {"version 2.0",
         [](std::string& b) { b[las_test::kVersionMajor] = 2, b[las_test::kVersionMinor] = 0; },
         "LAS version 2.0 is not read"},
        {"zero scale", [](std::string& b) { las_test::put(b, las_test::kScale + 8, 0.0); },
         "scale factor is zero"},
        {"NaN offset",
         [](std::string& b) { las_test::put(b, las_test::kScale + 24, std::nan("")); },
         "offset is not a number"},
        {"points beyond the end",
         [](std::string& b) { las_test::put(b, las_test::kPointOffset, uint32_t(b.size() + 1)); },
         "outside the file"},
        {"header size",
         [](std::string& b) { las_test::put(b, las_test::kHeaderSize, uint16_t{100}); },
         "outside the file"},
    };
    // Each case loads the good file first, then tries the damaged one as a replacing and as an
    // appending load; both must fail, name bad.las and the reason, and leave the three points, the
    // file name and the last point as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        velModel m(&renderer_);
        const std::string goodPath = dir_.write("good.las", good);
        ASSERT_TRUE(m.loadFile(goodPath.c_str(), false, nullptr)) << lastError();
        for (bool append : {false, true}) {
            EXPECT_FALSE(m.loadFile(dir_.write("bad.las", bytes).c_str(), append, nullptr));
            EXPECT_NE(std::string(lastError()).find("bad.las: "), std::string::npos) << lastError();
            EXPECT_NE(std::string(lastError()).find(c.message), std::string::npos) << lastError();
            EXPECT_EQ(m.vertexCount, 3u);
            EXPECT_EQ(m.fileName, goodPath);
            EXPECT_EQ(eastNorthUp(m, 2), (std::array<double, 3>{7, 8, 9}));
        }
    }
}

// LAZ is recognised from the bytes, not the extension: the renamed copy is refused too, and a
// fresh model stays without flags.
TEST_F(LasReader, RealLazFilesAreRefusedWhateverTheirName) {
    const std::string laz = readWhole(kData + "laspy/simple.laz");
    for (const std::string& name : {kData + "laspy/simple.laz", dir_.write("renamed.las", laz)}) {
        velModel m(&renderer_);
        EXPECT_FALSE(m.loadFile(name.c_str(), false, nullptr));
        EXPECT_NE(std::string(lastError()).find("compressed LAS (LAZ) is not read"),
                  std::string::npos)
            << lastError();
        EXPECT_EQ(m.flags, 0u);
    }
}

// Colours of 16 bits that first exceed 255 far into the file, beyond the first block the
// reader holds: every point takes its high byte, the early ones too.
TEST_F(LasReader, SixteenBitColoursFoundLateStillTakeTheHighByte) {
    // Format 2 carries colour; all points are (200, 100, 7) but point 70000 has green 0x1234,
    // above 255, so the whole file is read as 16-bit and each value keeps its high byte: 200
    // becomes 0 and 0x1234 becomes 0x12.
    las_test::Layout layout;
    layout.format = 2;
    std::vector<las_test::Point> points(100000, las_test::Point{1, 2, 3, 0, {200, 100, 7}});
    points[70000].rgb[1] = 0x1234;
    velModel m(&renderer_);
    ASSERT_TRUE(
        m.loadFile(dir_.write("late.las", las_test::file(layout, points)).c_str(), false, nullptr));
    for (uint32_t i : {0u, 69999u, 70001u, 99999u}) {
        EXPECT_EQ(m.vertices[i].r, 0) << i;
        EXPECT_EQ(m.vertices[i].g, 0) << i;
    }
    EXPECT_EQ(m.vertices[70000].g, 0x12);
    // Without the late value the 8-bit values are kept.
    points[70000].rgb[1] = 255;
    ASSERT_TRUE(m.loadFile(dir_.write("small.las", las_test::file(layout, points)).c_str(), false,
                           nullptr));
    EXPECT_EQ((std::array<int, 3>{m.vertices[99999].r, m.vertices[99999].g, m.vertices[99999].b}),
              (std::array<int, 3>{200, 100, 7}));
    EXPECT_EQ(m.vertices[70000].g, 255);
}

// Format 1 has no colour, so intensity becomes grey scaled by the brightest, 400: 0 gives 0, 100
// gives 64 and 400 gives 255.
TEST_F(LasReader, IntensityBecomesGreyScaledByTheBrightestAndZeroMeansNoColour) {
    las_test::Layout layout;
    layout.format = 1;
    std::vector<las_test::Point> points = {{0, 0, 0, 0}, {1, 0, 0, 100}, {2, 0, 0, 400}};
    velModel m(&renderer_);
    ASSERT_TRUE(
        m.loadFile(dir_.write("i.las", las_test::file(layout, points)).c_str(), false, nullptr));
    EXPECT_EQ(m.vertices[0].r, 0);
    EXPECT_EQ(m.vertices[1].g, 64);
    EXPECT_EQ(m.vertices[2].b, 255);
    EXPECT_TRUE(m.flags & HasColors);
    // With every intensity zero there is nothing to show, so the model is left without colours.
    for (auto& p : points) p.intensity = 0;
    ASSERT_TRUE(
        m.loadFile(dir_.write("dark.las", las_test::file(layout, points)).c_str(), false, nullptr));
    EXPECT_FALSE(m.flags & HasColors);
}

// The file's x (east), y (north) and z (up) become the model's z, x and y, as centre lines
// have them; at UTM coordinates the first point chooses the scene origin and the
// millimetres survive.
TEST_F(LasReader, AxesAndOriginFollowSurveyFiles) {
    // Offsets of 500000 east and 5000000 north put the points at UTM size; the chosen origin is
    // expected at those values, in the model's axes, with north in x and east in z.
    las_test::Layout layout;
    layout.minor = 3;
    layout.format = 0;
    layout.offset[0] = 500000;
    layout.offset[1] = 5000000;
    const std::vector<las_test::Point> points = {{500123.457, 5000456.789, 101.234},
                                                 {500001.001, 5000002.002, -3.003}};
    velModel m(&renderer_);
    ASSERT_TRUE(
        m.loadFile(dir_.write("utm.las", las_test::file(layout, points)).c_str(), false, nullptr));
    EXPECT_TRUE(renderer_.origin.chosen);
    EXPECT_EQ(renderer_.origin.x, 5000000);  // north
    EXPECT_EQ(renderer_.origin.z, 500000);   // east
    for (uint32_t i = 0; i < 2; ++i) {
        const std::array<double, 3> p = eastNorthUp(m, i);
        EXPECT_NEAR(p[0], points[i].east, 1e-3);
        EXPECT_NEAR(p[1], points[i].north, 1e-3);
        EXPECT_NEAR(p[2], points[i].up, 1e-3);
    }
}

// A scale that takes integers beyond the float range: those points become infinite, as
// other readers store them, and the others keep their places.
TEST_F(LasReader, PositionsBeyondTheFloatRangeBecomeInfinite) {
    // A scale of 1e35 times stored integers near 1e9 passes a float's largest value near 3.4e38;
    // east goes to z and up to y, giving negative and positive infinity, while the point at 0
    // stays 0.
    las_test::Layout layout;
    layout.scale = 1e35;
    velModel m(&renderer_);
    ASSERT_TRUE(m.loadFile(
        dir_.write("far.las", las_test::file(layout, {{0, 0, 0}, {-1e44, 0, 1e44}})).c_str(), false,
        nullptr));
    EXPECT_EQ(m.vertices[0].z, 0.0f);
    EXPECT_EQ(m.vertices[1].z, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.vertices[1].y, std::numeric_limits<float>::infinity());
}

// The appended file's points take the given colour; the model keeps its first file name and the
// first point keeps its own colour of 9.
TEST_F(LasReader, AppendKeepsTheModelsPointsAndTakesTheGivenColour) {
    las_test::Layout layout;
    layout.format = 3;
    velModel m(&renderer_);
    ASSERT_TRUE(
        m.loadFile(dir_.write("a.las", las_test::file(layout, {{1, 2, 3, 0, {9, 9, 9}}})).c_str(),
                   false, nullptr));
    const Rgba red{255, 0, 0, 255};
    ASSERT_TRUE(m.loadFile(
        dir_.write("b.las", las_test::file(layout, {{4, 5, 6}, {7, 8, 9}})).c_str(), true, &red));
    ASSERT_EQ(m.vertexCount, 3u);
    EXPECT_EQ(m.fileName, dir_.file("a.las"));
    EXPECT_EQ(eastNorthUp(m, 0), (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(eastNorthUp(m, 2), (std::array<double, 3>{7, 8, 9}));
    EXPECT_EQ(m.vertices[0].r, 9);
    EXPECT_EQ(m.vertices[2].r, 255);
}

// Progress hook: the context is the reports vector, and each call records the subject and
// fraction; the second argument is not used.
void record(void* reports, const char*, const char* subject, double fraction) {
    static_cast<std::vector<std::pair<std::string, double>>*>(reports)->push_back(
        {subject, fraction});
}

// The hook is removed right after the load and before any assertion, so an early return never
// leaves it pointing at this local vector; reports must name the file, rise strictly and end at
// exactly 1.
TEST_F(LasReader, LongLoadsReportRisingProgressEndingAtOne) {
    las_test::Layout layout;
    std::vector<las_test::Point> points(200000, las_test::Point{1, 2, 3});
    const std::string path = dir_.write("long.las", las_test::file(layout, points));
    std::vector<std::pair<std::string, double>> reports;
    setProgressHook(record, &reports, 0, 0);
    velModel m(&renderer_);
    const bool loaded = m.loadFile(path.c_str(), false, nullptr);
    setProgressHook(nullptr, nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().first, path);
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].second, reports[i - 1].second);
    EXPECT_EQ(reports.back().second, 1.0);
}

}  // namespace
