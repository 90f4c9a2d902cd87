// The E57 model reader: files written by libE57Format, CloudCompare, InteliSum and the
// e57 test suites of other readers, and files written here (poses, bit widths across
// packets, survey coordinates, damage of every kind).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/E57ModelReader.h"
#include "model/E57Pages.h"
#include "model/ModelOrigin.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "support/E57Writer.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

namespace {

using e57test::FieldSpec;
using e57test::ScanSpec;

// VELMO_TEST_DATA is a build-time path; every real file below is read from its e57 folder.
const std::string kData = std::string(VELMO_TEST_DATA) + "/e57/";

// One renderer is shared by every model of a test, so an origin chosen by one load is seen by the
// next; the log is emptied before each test so lastError and the held lines belong to this test
// alone.
struct E57Reader : ::testing::Test {
    NullRenderer renderer;
    ScratchDir dir;

    void SetUp() override { resetLog(); }

    // Writes the bytes to scan.e57 in the scratch directory, overwriting the last one, and loads
    // it; append keeps the model's points.
    bool load(velModel& m, const std::string& bytes, bool append = false) {
        return m.loadFile(dir.write("scan.e57", bytes).c_str(), append, nullptr);
    }
};

// A floating-point field, stored single or double by the writer; the values are given as doubles
// either way.
FieldSpec floats(const std::string& name, std::vector<double> values, bool single = false) {
    FieldSpec f{name, single ? "single" : "double", std::move(values)};
    return f;
}

// An integer field; lo and hi are its declared minimum and maximum, which under E57 set how many
// bits each value is packed into, e.g. -4096 to 4095 gives 8192 values in 13 bits.
FieldSpec integers(const std::string& name, std::vector<double> values, int64_t lo, int64_t hi) {
    FieldSpec f{name, "Integer", std::move(values), lo, hi};
    return f;
}

// A scan with only the three Cartesian fields, stored as doubles.
ScanSpec cartesian(std::vector<double> x, std::vector<double> y, std::vector<double> z) {
    ScanSpec scan;
    scan.fields = {floats("cartesianX", std::move(x)), floats("cartesianY", std::move(y)),
                   floats("cartesianZ", std::move(z))};
    return scan;
}

// Builds a pose element from a quaternion (w, x, y, z) and a translation; %.17g prints every
// double so it reads back exactly.
std::string pose(double w, double x, double y, double z, double tx, double ty, double tz) {
    char xml[512];
    std::snprintf(
        xml, sizeof xml,
        "<pose type=\"Structure\"><rotation type=\"Structure\"><w type=\"Float\">%.17g</w>"
        "<x type=\"Float\">%.17g</x><y type=\"Float\">%.17g</y><z type=\"Float\">%.17g</z>"
        "</rotation><translation type=\"Structure\"><x type=\"Float\">%.17g</x>"
        "<y type=\"Float\">%.17g</y><z type=\"Float\">%.17g</z></translation></pose>",
        w, x, y, z, tx, ty, tz);
    return xml;
}

// A vertex's real position in file axes (east, north, up).
void filePosition(const velModel& m, uint32_t i, double out[3]) {
    // The model holds east in z, north in x and up in y, each as a float offset from its origin;
    // toReal adds the origin back.
    const VertexRecord& v = m.vertices[i];
    out[0] = toReal(v.z, m.origin[2]);
    out[1] = toReal(v.x, m.origin[0]);
    out[2] = toReal(v.y, m.origin[1]);
}

// Each file loads into a fresh model; counts are points kept after invalid ones are dropped, and a
// file with no points still loads and is marked Loaded.
TEST_F(E57Reader, RealFilesLoadWithTheirCountsColoursAndNormals) {
    const struct {
        const char* file;
        uint32_t points;
        bool colours, normals;
    } kFiles[] = {
        {"ColouredCubeFloat.e57", 7680, true, false},  // libE57Format, index packet
        {"bunnyInt19.e57", 30571, false, false},       // 19-bit scaled integers
        {"bunnyInt24.e57", 30571, false, false},
        {"A4.e57", 4, true, false},                  // CloudCompare, through PDAL's tests
        {"A_B.e57", 6, true, false},                 // two scans
        {"A_B_different_dims.e57", 2, true, false},  // one scan coloured, one not
        {"tiny_spherical.e57", 180, false, false},   // half the points marked invalid
        {"cartesian_invalid_state_single.e57", 1, false, false},
        {"integer_intensity.e57", 2, true, false},
        {"tiny_pc_and_images.e57", 2, false, false},  // images2D skipped
        {"testWithNormals.e57", 2, false, true},      // the normals extension
        {"translationWithoutRotation.e57", 4, false, false},
        {"ZeroPoints.e57", 0, false, false},
        {"empty_pc.e57", 0, false, false},         // a scan of no records
        {"InvalidCVHeader.e57", 0, false, false},  // its broken section holds none
    };
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.file);
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile((kData + f.file).c_str(), false, nullptr)) << lastError();
        EXPECT_EQ(m.vertexCount, f.points);
        EXPECT_EQ(m.faceCount, 0u);
        EXPECT_EQ(bool(m.flags & HasColors), f.colours);
        EXPECT_EQ(bool(m.flags & HasNormals), f.normals);
        EXPECT_TRUE(m.flags & Loaded);
    }
}

// Both files must list the bunny's points in the same order; worst is the largest sum of per-axis
// differences over all points.
TEST_F(E57Reader, EveryEncodingOfTheBunnyGivesTheSamePoints) {
    velModel wide(&renderer), narrow(&renderer);
    ASSERT_TRUE(wide.loadFile((kData + "bunnyInt24.e57").c_str(), false, nullptr));
    ASSERT_TRUE(narrow.loadFile((kData + "bunnyInt19.e57").c_str(), false, nullptr));
    ASSERT_EQ(wide.vertexCount, narrow.vertexCount);
    double worst = 0;
    for (uint32_t i = 0; i < wide.vertexCount; ++i) {
        const VertexRecord &a = wide.vertices[i], &b = narrow.vertices[i];
        worst =
            std::fmax(worst, std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z));
    }
    // Both hold micrometre steps; 19 bits clip nothing of this bunny.
    EXPECT_LT(worst, 1e-5);
}

// The first point of A4.e57 on the file's axes, and its colour: pure green.
TEST_F(E57Reader, CloudCompareScanHasItsFirstPointAndColours) {
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile((kData + "A4.e57").c_str(), false, nullptr));
    double p[3];
    filePosition(m, 0, p);
    EXPECT_NEAR(p[0], -44.300098, 1e-5);
    EXPECT_NEAR(p[1], -1.132100, 1e-5);
    EXPECT_NEAR(p[2], 0.335800, 1e-5);
    EXPECT_EQ(m.vertices[0].r, 0);
    EXPECT_EQ(m.vertices[0].g, 255);
    EXPECT_EQ(m.vertices[0].b, 0);
}

// The quaternion (h, 0, 0, h) turns 90 degrees about up: (1, 0, 0) becomes (0, 1, 0), plus (10,
// 20, 30) gives (10, 21, 30); (0, 2, 0) becomes (-2, 0, 0), giving (8, 20, 30). The scan with no
// pose stays put, and (0, 4, 0, 0), normalised to (0, 1, 0, 0), turns (0, 0, 1) into (0, 0, -1).
TEST_F(E57Reader, PosesRotateAndMoveEachScan) {
    const double h = std::sqrt(0.5);
    ScanSpec turned = cartesian({1, 0}, {0, 2}, {0, 0});
    turned.moreXml = pose(h, 0, 0, h, 10, 20, 30);  // 90 degrees about up, then moved
    ScanSpec still = cartesian({1}, {1}, {1});
    // A quaternion of any length stands for its direction.
    ScanSpec scaled = cartesian({0}, {0}, {1});
    scaled.moreXml = pose(0, 4, 0, 0, 0, 0, 0);  // 180 degrees about east
    velModel m(&renderer);
    ASSERT_TRUE(load(m, e57test::e57File({turned, still, scaled}))) << lastError();
    ASSERT_EQ(m.vertexCount, 4u);
    const double expected[4][3] = {{10, 21, 30}, {8, 20, 30}, {1, 1, 1}, {0, 0, -1}};
    for (uint32_t i = 0; i < 4; ++i) {
        double p[3];
        filePosition(m, i, p);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[i][k], 1e-6) << i << " " << k;
    }
}

// 37 records a packet spreads 1000 records over 28 packets, so values of every width cross packet
// boundaries; the fields are 13, 64, 33, 17 and 1 bits wide, interleaved, and the 64-bit field is
// read past but not kept.
TEST_F(E57Reader, BitPackedFieldsOfEveryWidthSurviveAcrossPackets) {
    std::mt19937 random(7);
    const size_t n = 1000;
    std::vector<double> x(n), y(n), z(n), wide(n), flag(n);
    for (size_t i = 0; i < n; ++i) {
        // random() % 8192 gives 0 to 8191, so x runs from -4096 to 4095, the declared range.
        x[i] = double(int(random() % 8192) - 4096);     // 13 bits
        y[i] = double(random() % (uint64_t(1) << 33));  // 33 bits
        z[i] = 0.001 * double(random() % 100000);       // scaled, 17 bits
        // mt19937 gives 0 to 2^32 - 1, so wide covers -2^31 to 2^31 - 1.
        wide[i] = double(int64_t(random()) - (int64_t(1) << 31));
        // Every seventh record, from the fourth, is marked invalid and must be dropped, so v
        // counts only the kept points.
        flag[i] = double(i % 7 == 3);  // 1 bit
    }
    ScanSpec scan;
    scan.recordsPerPacket = 37;
    FieldSpec sz{"cartesianZ", "ScaledInteger", z, 0, 99999, 0.001, 0};
    scan.fields = {integers("cartesianX", x, -4096, 4095),
                   integers("unused", wide, INT64_MIN, INT64_MAX),  // 64 bits, skipped
                   integers("cartesianY", y, 0, (int64_t(1) << 33) - 1), sz,
                   integers("cartesianInvalidState", flag, 0, 1)};
    velModel m(&renderer);
    ASSERT_TRUE(load(m, e57test::e57File({scan}))) << lastError();
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        // Invalid records are skipped here too, so the i-th kept record matches vertex v.
        if (flag[i] != 0) continue;
        ASSERT_LT(v, m.vertexCount);
        double p[3];
        filePosition(m, v++, p);
        // Small integers are exact in a float. y reaches 2^33, past a float's exact range, so it
        // is expected rounded to float as an offset from the origin, as the model stores it.
        ASSERT_EQ(p[0], x[i]) << i;
        ASSERT_EQ(p[1], double(float(y[i] - m.origin[0])) + m.origin[0]) << i;
        ASSERT_NEAR(p[2], z[i], 1e-5) << i;  // a float's step at 100
    }
    EXPECT_EQ(v, m.vertexCount);
}

// Range, azimuth and elevation convert as x = r cos e cos a, y = r cos e sin a, z = r sin e: (2,
// 0, 0), (3, π/2, 0) and (4, π, π/2) give 2 east, 3 north and 4 up.
TEST_F(E57Reader, SphericalCoordinatesAndColourLimits) {
    const double pi = 3.14159265358979323846;
    ScanSpec scan;
    scan.fields = {floats("sphericalRange", {2, 3, 4}),
                   floats("sphericalAzimuth", {0, pi / 2, pi}),
                   floats("sphericalElevation", {0, 0, pi / 2}),
                   integers("colorRed", {0, 32768, 65535}, 0, 65535),
                   integers("colorGreen", {65535, 0, 0}, 0, 65535),
                   integers("colorBlue", {0, 0, 65535}, 0, 65535),
                   integers("isColorInvalid", {0, 0, 1}, 0, 1),
                   FieldSpec{"intensity", "single", {0.1, 0.2, 0.5}}};
    // Declared intensity limits of 0 and 1 set the grey scale, so 0.5 becomes 128.
    scan.moreXml =
        "<intensityLimits type=\"Structure\"><intensityMinimum type=\"Float\">0</intensityMinimum>"
        "<intensityMaximum type=\"Float\">1</intensityMaximum></intensityLimits>";
    velModel m(&renderer);
    ASSERT_TRUE(load(m, e57test::e57File({scan}))) << lastError();
    ASSERT_EQ(m.vertexCount, 3u);
    const double expected[3][3] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    for (uint32_t i = 0; i < 3; ++i) {
        double p[3];
        filePosition(m, i, p);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[i][k], 1e-6);
    }
    // 16-bit colours scale to 8 bits: 65535 gives 255 and 32768 gives 128 (32768 × 255 / 65535 =
    // 127.5, rounded up).
    EXPECT_EQ(m.vertices[0].g, 255);
    EXPECT_EQ(m.vertices[1].r, 128);
    // A point whose colour is marked invalid shows its intensity as grey.
    EXPECT_EQ(m.vertices[2].r, 128);
    EXPECT_EQ(m.vertices[2].b, 128);
}

// With no declared limits the scan's own minimum 250 and maximum 750 span the grey scale: 250
// gives 0, 500 gives 128 and 750 gives 255.
TEST_F(E57Reader, IntensityWithoutLimitsSpansTheScansOwnRange) {
    ScanSpec scan = cartesian({0, 1, 2}, {0, 0, 0}, {0, 0, 0});
    scan.fields.push_back(floats("intensity", {250, 500, 750}));
    velModel m(&renderer);
    ASSERT_TRUE(load(m, e57test::e57File({scan}))) << lastError();
    EXPECT_EQ(m.vertices[0].r, 0);
    EXPECT_EQ(m.vertices[1].g, 128);
    EXPECT_EQ(m.vertices[2].b, 255);
}

TEST_F(E57Reader, SurveyCoordinatesKeepTheirMillimetres) {
    // A scanner standing at UTM coordinates: local points and a georeferenced pose.
    ScanSpec scan = cartesian({0.001, 12.345}, {0.002, -3.21}, {0.003, 1.5});
    // An identity rotation with a translation at UTM size; the local points are added to it.
    scan.moreXml = pose(1, 0, 0, 0, 512345.678, 5123456.789, 1234.5);
    velModel m(&renderer);
    ASSERT_TRUE(load(m, e57test::e57File({scan}))) << lastError();
    // The load must choose a scene origin near the data so the float offsets keep millimetres at
    // these magnitudes.
    EXPECT_TRUE(renderer.origin.chosen);
    double p[3];
    filePosition(m, 1, p);
    EXPECT_NEAR(p[0], 512345.678 + 12.345, 1e-3);
    EXPECT_NEAR(p[1], 5123456.789 - 3.21, 1e-3);
    EXPECT_NEAR(p[2], 1234.5 + 1.5, 1e-3);
}

// Needs the survex cavern program; the survey is built from its sources into the scratch directory
// before being loaded.
TEST_F(E57Reader, ScanAndSurveyInOneCoordinateSystemLineUp) {
    ASSERT_TRUE(survex_test::haveSurvex());
    const std::string cave = dir.file("DowProv.3d");
    ASSERT_TRUE(survex_test::runCavern(
        std::string(VELMO_TEST_DATA) + "/survex/dowprov/svx/DowProv.svx", cave, 8));
    velModel survey(&renderer), scan(&renderer);
    ASSERT_TRUE(survey.loadFile(cave.c_str(), false, nullptr)) << lastError();
    // At least 100 stations are needed so the two steps of 50 below stay within the map.
    ASSERT_GT(survey.savedPoints.size(), 100u);
    // A scan at two stations, written in the file's axes (east, north, up).
    std::vector<double> xs, ys, zs;
    std::vector<velGenericPoint> stations;
    // Takes the stations at positions 0 and 50 of the saved points; realPoint's third value is
    // written as east, its first as north and its second as up, less the pose's translation, which
    // the load adds back.
    for (auto it = survey.savedPoints.begin(); stations.size() < 2; std::advance(it, 50)) {
        double at[3];
        realPoint(survey, it->second, at);
        xs.push_back(at[2] - 400000);
        ys.push_back(at[0] - 470000);
        zs.push_back(at[1]);
        stations.push_back(it->second);
    }
    ScanSpec spec = cartesian(xs, ys, zs);
    spec.moreXml = pose(1, 0, 0, 0, 400000, 470000, 0);
    ASSERT_TRUE(load(scan, e57test::e57File({spec}))) << lastError();
    ASSERT_EQ(scan.vertexCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const VertexRecord& v = scan.vertices[i];
        // Each model is compared on the model's own axes through its own origin, so the two loads
        // may have chosen different origins.
        EXPECT_NEAR(toReal(v.x, scan.origin[0]), toReal(stations[i].x, survey.origin[0]), 1e-3);
        EXPECT_NEAR(toReal(v.y, scan.origin[1]), toReal(stations[i].y, survey.origin[1]), 1e-3);
        EXPECT_NEAR(toReal(v.z, scan.origin[2]), toReal(stations[i].z, survey.origin[2]), 1e-3);
    }
}

// The second load appends, so the first file's points keep their places and the new point follows
// them; east is read from z.
TEST_F(E57Reader, AnAppendKeepsTheModelsPoints) {
    velModel m(&renderer);
    ASSERT_TRUE(load(m, e57test::e57File({cartesian({1, 2}, {0, 0}, {0, 0})})));
    ASSERT_TRUE(load(m, e57test::e57File({cartesian({3}, {0}, {0})}), true));
    ASSERT_EQ(m.vertexCount, 3u);
    EXPECT_EQ(m.vertices[0].z, 1.0f);
    EXPECT_EQ(m.vertices[2].z, 3.0f);
}

// Damage of one kind each: refused with a reason, and a model that held data keeps it.
TEST_F(E57Reader, DamagedFilesAreRefusedAndLoseNothing) {
    // 300 records, which the writer spreads over three pages.
    std::vector<double> values(300);
    for (size_t i = 0; i < values.size(); ++i) values[i] = double(i);
    ScanSpec good = cartesian(values, values, values);  // three pages
    const std::string whole = e57test::e57File({good});
    ScanSpec uncoordinated;
    uncoordinated.fields = {floats("intensity", {1})};
    ScanSpec claiming = good;
    // A count far beyond what the file's bytes can hold, refused before reading; 301 below claims
    // one record more than the 300 written, so the data ends early.
    claiming.claimedRecords = 1000000000;
    ScanSpec early = good;
    early.claimedRecords = 301;
    // Flipping one bit at byte 100 breaks page 0's checksum, cutting 1024 bytes truncates the
    // file, and overwriting the first eight bytes replaces the signature.
    std::string flipped = whole, cut = whole.substr(0, whole.size() - 1024), alien = whole;
    flipped[100] ^= 1;
    alien.replace(0, 8, "ASTM-E58");
    std::string streams = whole, kind = whole;
    streams[48 + 32 + 4] = 9;  // the first data packet names 9 bytestreams
    kind[48 + 32] = 7;         // and here is of no known kind
    // Checksums are recomputed after these edits, so the load fails on the edited field and not on
    // a checksum.
    e57test::fixChecksums(streams);
    e57test::fixChecksums(kind);
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } kDamage[] = {
        {"bad checksum", flipped, "page 0 has a bad checksum"},
        {"truncated", cut, "truncated"},
        {"not E57", alien, "not an E57 file"},
        {"count beyond the file", e57test::e57File({claiming}), "more points than the file holds"},
        {"broken XML", e57test::e57File({good}, "<unclosed>"), "XML section is broken"},
        {"points end early", e57test::e57File({early}), "points end early"},
        {"stream count", streams, "does not match the point fields"},
        {"packet kind", kind, "unknown kind"},
        {"no coordinates", e57test::e57File({uncoordinated}), "neither Cartesian nor spherical"},
    };
    // Each case first loads the real A4.e57, then tries the damaged bytes as a replacing load; the
    // failure must give its reason and leave the four points and the file name in place.
    for (const auto& d : kDamage) {
        SCOPED_TRACE(d.what);
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile((kData + "A4.e57").c_str(), false, nullptr));
        resetLog();
        EXPECT_FALSE(load(m, d.bytes));
        EXPECT_NE(std::string(lastError()).find(d.reason), std::string::npos) << lastError();
        EXPECT_EQ(m.vertexCount, 4u);
        EXPECT_EQ(m.fileName, kData + "A4.e57");
    }
}

// These real damaged files must fail with the reader's general message.
TEST_F(E57Reader, RealDamagedFilesAreRefused) {
    for (const char* file : {"bad-crc.e57", "corrupt_crc.e57"}) {
        velModel m(&renderer);
        EXPECT_FALSE(m.loadFile((kData + file).c_str(), false, nullptr)) << file;
        EXPECT_NE(std::string(lastError()).find("Unable to read E57 file"), std::string::npos);
    }
}

// The lengths cover an empty buffer, lengths below, at and just past eight bytes, and a large odd
// length, so both paths handle short tails; 0xE3069283 is CRC-32C's published check value.
TEST(E57Checksum, HardwareAndPortablePathsAgree) {
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(4099);
    for (uint8_t& b : bytes) b = uint8_t(random());
    for (size_t n : {0, 1, 7, 8, 9, 1020, 4099})
        EXPECT_EQ(e57::crc32c(bytes.data(), n), e57::crc32cPortable(bytes.data(), n)) << n;
    // The check value of CRC-32C.
    EXPECT_EQ(e57::crc32cPortable(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xE3069283u);
}

}  // namespace
