// LAS files through the command language: `model load from` and `append`, LAZ refused
// with the reason in the command's output, and a scan and a Survex survey in one
// coordinate system (British grid) landing on each other in the scene whichever comes
// first.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ModelFileFilter.h"
#include "model/ModelOrigin.h"
#include "model/ModelReaders.h"
#include "support/EngineFixture.h"
#include "support/LasFiles.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every vertex of the model in real world coordinates (north, up, east), through the
// model's origin and placement.
std::vector<std::array<double, 3>> worldVertices(const velModel& m) {
    double rows[12];
    realMatrixRows(m, rows);
    std::vector<std::array<double, 3>> out(m.vertexCount);
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        const VertexRecord& v = m.vertices[i];
        const double p[3] = {toReal(v.x, m.origin[0]), toReal(v.y, m.origin[1]),
                             toReal(v.z, m.origin[2])};
        for (size_t r = 0; r < 3; ++r)
            out[i][r] = rows[4 * r] * p[0] + rows[4 * r + 1] * p[1] + rows[4 * r + 2] * p[2] +
                        rows[4 * r + 3];
    }
    return out;
}

double apart(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::fmax(std::fabs(a[0] - b[0]),
                     std::fmax(std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])));
}

TEST(LasCommands, LoadAppendAndLazRefusal) {
    ScratchDir dir;
    las_test::Layout layout;
    layout.minor = 4;
    layout.format = 7;
    const std::string a = dir.write("a.las", las_test::file(layout, {{1, 2, 3}, {4, 5, 6}}));
    const std::string b = dir.write("b.las", las_test::file(layout, {{7, 8, 9}}));
    std::string laz = las_test::file(layout, {{1, 1, 1}});
    laz[las_test::kPointFormat] = char(0x87);
    const std::string zipped = dir.write("scan.laz", laz);
    EngineFixture f;
    EXPECT_FALSE(contains(f.run("model load from " + a), "Cannot"));
    EXPECT_FALSE(contains(f.run("model 0 append from " + b), "Cannot"));
    ASSERT_EQ(f.engine.models.size(), 1u);
    EXPECT_EQ(f.engine.models[0]->vertexCount, 3u);
    const std::string out = f.run("model load from " + zipped);
    EXPECT_TRUE(contains(out, "Cannot load model '" + zipped + "': 'Cannot read LAS file " +
                                  zipped + ": compressed LAS (LAZ) is not read"))
        << out;
}

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, at);) parts.push_back(part);
    return parts;
}

// File > Open and the tree's "Open model file" offer every named row of the reader
// table, LAS among them, and each pattern leads to the reader its label names.
TEST(LasCommands, FileDialogsOfferEveryFormatOfTheReaderTable) {
    const std::vector<std::string> filter = split(modelFileFilter(), '|');
    ASSERT_EQ(filter.size() % 2, 0u);
    EXPECT_EQ(filter[0], "All supported types (OFF, PLY, NVM, Survey centre line, LAS, E57)");
    EXPECT_EQ(filter[1], "*.off;*.ply;*.nvm;*.3d;*.pos;*.plt;*.sht;*.adj;*.las;*.e57");
    EXPECT_EQ(filter[filter.size() - 4], "LAS files (*.las)");
    EXPECT_EQ(filter[filter.size() - 2], "E57 files (*.e57)");
    for (size_t i = 2; i < filter.size(); i += 2) {
        const std::string label = filter[i].substr(0, filter[i].find(" files ("));
        for (const std::string& pattern : split(filter[i + 1], ';'))
            EXPECT_STREQ(modelFormatFor(("scan" + pattern.substr(1)).c_str()).name, label.c_str());
    }
}

struct Station {
    std::array<double, 3> enu;  // east, north, up as dump3d prints them
};

std::vector<Station> stationsOf(const std::string& threeD) {
    std::vector<Station> stations;
    std::istringstream lines(survex_test::runCommand("dump3d '" + threeD + "'"));
    for (std::string line; std::getline(lines, line);) {
        Station s{};
        if (std::sscanf(line.c_str(), "NODE %lf %lf %lf", &s.enu[0], &s.enu[1], &s.enu[2]) == 3)
            stations.push_back(s);
    }
    return stations;
}

// The Dow Cave - Providence Pot survey is in British grid metres (about 398,000 east,
// 474,000 north); the scan holds a point at every station, as a scanner's writer would
// store them (millimetre integers about an offset of its own).
TEST(LasCommands, ScanAndSurveyInOneCoordinateSystemLineUp) {
    ASSERT_TRUE(survex_test::haveSurvex());
    ScratchDir dir;
    const std::string survey = dir.file("DowProv.3d");
    ASSERT_TRUE(
        survex_test::runCavern(VELMO_TEST_DATA "/survex/dowprov/svx/DowProv.svx", survey, 8));
    const std::vector<Station> stations = stationsOf(survey);
    ASSERT_GT(stations.size(), 500u);
    las_test::Layout layout;
    layout.offset[0] = 398000;
    layout.offset[1] = 474000;
    std::vector<las_test::Point> points;
    for (const Station& s : stations) points.push_back({s.enu[0], s.enu[1], s.enu[2]});
    const std::string scan = dir.write("scan.las", las_test::file(layout, points));

    for (bool scanFirst : {false, true}) {
        SCOPED_TRACE(scanFirst ? "scan first" : "survey first");
        EngineFixture f;
        f.run("model load from " + (scanFirst ? scan : survey));
        f.run("model load from " + (scanFirst ? survey : scan));
        ASSERT_EQ(f.engine.models.size(), 2u);
        const velModel& las = *f.engine.models[scanFirst ? 0 : 1];
        const velModel& cave = *f.engine.models[scanFirst ? 1 : 0];
        ASSERT_EQ(las.vertexCount, stations.size());
        ASSERT_GT(cave.vertexCount, 0u);
        // Every scan point sits on a centre-line vertex, within a millimetre, in the world,
        // and where the file says: north, up, east.
        const auto scanned = worldVertices(las), surveyed = worldVertices(cave);
        double worst = 0;
        for (const auto& p : scanned) {
            double nearest = 1e300;
            for (const auto& q : surveyed) nearest = std::fmin(nearest, apart(p, q));
            worst = std::fmax(worst, nearest);
        }
        EXPECT_LT(worst, 1e-3);
        const std::array<double, 3>& s0 = stations[0].enu;
        EXPECT_LT(apart(scanned[0], {s0[1], s0[2], s0[0]}), 1e-3);
    }
}

}  // namespace
