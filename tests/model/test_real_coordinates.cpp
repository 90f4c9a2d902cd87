// Real-world coordinates: every reader keeps a file's positions within 1 mm at survey
// coordinates (up to 10,000 km), the OFF writer gives them back, and files near the
// origin are stored and written exactly as a float reader always stored them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/ModelOrigin.h"
#include "model/OffWriter.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

namespace {

namespace fs = std::filesystem;
// Directory of the sample cave surveys; the last test builds its .3d file from a source file under
// it.
const std::string kSurvex = VELMO_TEST_DATA "/survex/";

// A position in the model's axes (x north, y up, z east), kept in double so survey-sized values
// keep their fractions until a file format rounds them.
struct Pos {
    double x, y, z;
};

// A triangle with fractions that a float cannot hold at survey coordinates.
const std::vector<Pos> kLocal = {
    {0.37, 100.12, 0.37}, {12.345678, 101.5, -3.25}, {-7.001, 99.999, 15.5}};
// Easting and northing of UTM size, and the largest the readers promise.
const Pos kUtm = {500000, 0, 5000000};
// Just under the 10,000 km the readers promise. A float's step here is 1 m, so kLocal's fractions
// would be lost entirely in a plain float.
const Pos kFar = {9999000, 0, 9999000};

// Moves every kLocal point by an offset in double. For kUtm the first point becomes (500000.37,
// 100.12, 5000000.37); a float would round that east value to 5000000.5, which is 0.13 m away.
std::vector<Pos> shifted(const Pos& by) {
    std::vector<Pos> out;
    for (const Pos& p : kLocal) out.push_back({p.x + by.x, p.y + by.y, p.z + by.z});
    return out;
}

// Reads in binary so the written bytes come back unchanged, line ends included.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Prints three doubles through one printf format into a 160-byte buffer. The widest use here,
// three "%.6f" values near 9,999,000, is about 45 characters.
std::string formatted(const char* format, double a, double b, double c) {
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

// --- the files, written the way other programs write them --------------------------

std::string offText(const std::vector<Pos>& points) {
    // The OFF header gives three vertices, one face and no edges. Then comes one six-decimal
    // vertex per line and one triangle over vertices 0, 1 and 2.
    std::string text = "OFF\n3 1 0\n";
    for (const Pos& p : points) text += formatted("%.6f %.6f %.6f\n", p.x, p.y, p.z);
    return text + "3 0 1 2\n";
}

// Declares three vertex properties of the given type and a face list whose count is an unsigned
// byte and whose indices are ints. plyBinary writes its face record to match.
std::string plyHeader(const char* format, const char* type) {
    std::string text = std::string("ply\nformat ") + format + " 1.0\nelement vertex 3\n";
    for (const char* axis : {"x", "y", "z"})
        text += std::string("property ") + type + " " + axis + "\n";
    return text + "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
}

// The declared type changes only the header: the values are the same six-decimal text either way.
// That is why both ASCII PLY formats expect asText.
std::string plyAscii(const std::vector<Pos>& points, const char* type) {
    std::string text = plyHeader("ascii", type);
    for (const Pos& p : points) text += formatted("%.6f %.6f %.6f\n", p.x, p.y, p.z);
    return text + "3 0 1 2\n";
}

// Copies the host's bytes of the value. Reversing them gives big-endian order on a little-endian
// host; for a one-byte value the reverse changes nothing.
template <typename T>
void appendBytes(std::string& out, T value, bool bigEndian) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (bigEndian) std::reverse(bytes, bytes + sizeof(T));
    out.append(bytes, sizeof(T));
}

// Casting each coordinate to T makes a float file hold the float rounding of the position, which
// asFloat predicts. A double file holds the position exactly and needs no holds function.
template <typename T>
std::string plyBinary(const std::vector<Pos>& points, bool bigEndian) {
    std::string text = plyHeader(bigEndian ? "binary_big_endian" : "binary_little_endian",
                                 sizeof(T) == 8 ? "double" : "float");
    for (const Pos& p : points)
        for (double v : {p.x, p.y, p.z}) appendBytes(text, static_cast<T>(v), bigEndian);
    // The face record is a one-byte vertex count of 3, then three 32-bit indices, as the header's
    // list declares.
    appendBytes(text, uint8_t{3}, bigEndian);
    for (int32_t i : {0, 1, 2}) appendBytes(text, i, bigEndian);
    return text;
}

// Centre-line forms take (east, north, up); the model's axes are (north, up, east).
std::string posText(const std::vector<Pos>& points) {
    // Each station's line gives east (z), north (x) and altitude (y) to millimetres, and names it
    // s.0, s.1 or s.2 so realPositions can find it among the saved points.
    std::string text = "( Easting, Northing, Altitude )\n";
    for (size_t i = 0; i < points.size(); ++i)
        text += formatted("(%.3f, %.3f, %.3f ) s.", points[i].z, points[i].x, points[i].y) +
                std::to_string(i) + "\n";
    return text;
}

// The international foot in metres; the .plt and station files here hold feet.
constexpr double kFoot = 0.3048;

// The first station is a move (M) and the rest are draws (D). Each gives x, z and y in feet to
// three decimals, so 0.37 m is written as 1.214.
std::string pltText(const std::vector<Pos>& points) {
    std::string text = "Z 0 0 0 0 0 0\n";
    for (size_t i = 0; i < points.size(); ++i)
        text += std::string(i ? "D" : "M") +
                formatted(" %.3f %.3f %.3f", points[i].x / kFoot, points[i].z / kFoot,
                          points[i].y / kFoot) +
                " Ss." + std::to_string(i) + " P -9 -9 -9 -9\n";
    return text;
}

// Three header lines come first. Then each station has its name and east, north and vertical in
// feet to three decimals, named s.0 to s.2 like the other centre-line forms.
std::string cmapStations(const std::vector<Pos>& points) {
    std::string text =
        "  Cave Survey Data Processed by CMAP 16.1    93/07/24 10:04\n"
        " Sta.     East    North    Vert. Prev  1st Type\n"
        " ----------------------------------------------\n";
    for (size_t i = 0; i < points.size(); ++i)
        text += "s." + std::to_string(i) +
                formatted(" %.3f %.3f %.3f", points[i].z / kFoot, points[i].x / kFoot,
                          points[i].y / kFoot) +
                " 1 1\n";
    return text;
}

// What a file holds, as the reader should see it: the numbers of its text (in feet for
// Compass and CMAP), or the floats of a float PLY.
using Holds = double (*)(double);
// Rounds a value to the six decimals the text formats write, as strtod reads them back.
double asText(double v) { return std::strtod(formatted("%.6f", v, 0, 0).c_str(), nullptr); }
double asFloat(double v) { return static_cast<float>(v); }
// Rounds through thousandths of a foot: 0.37 m is 1.21391 ft, written as 1.214, which reads back
// as 0.3700272 m.
double asFeet(double v) {
    return std::strtod(formatted("%.3f", v / kFoot, 0, 0).c_str(), nullptr) * kFoot;
}
// Rounds to the millimetre, the three decimals a .pos file holds.
double asMillimetres(double v) { return std::strtod(formatted("%.3f", v, 0, 0).c_str(), nullptr); }

// One file format under test: its name, its file ending, a writer for a set of points, and how the
// written values are rounded. A null holds means the file keeps the doubles exactly.
struct Format {
    const char* name;
    const char* ending;
    std::function<std::string(const std::vector<Pos>&)> write;
    Holds holds;
    bool centreLine;  // positions checked through the saved points
};

// Text formats expect six-decimal text and float binary PLY the float rounding. Double binary PLY
// expects the exact value, and the centre-line forms expect millimetres or feet.
const Format kFormats[] = {
    {"OFF", ".off", offText, asText, false},
    {"PLY ascii float", ".ply", [](const auto& p) { return plyAscii(p, "float"); }, asText, false},
    {"PLY ascii double", ".ply", [](const auto& p) { return plyAscii(p, "double"); }, asText,
     false},
    {"PLY float LE", ".ply", [](const auto& p) { return plyBinary<float>(p, false); }, asFloat,
     false},
    {"PLY float BE", ".ply", [](const auto& p) { return plyBinary<float>(p, true); }, asFloat,
     false},
    {"PLY double LE", ".ply", [](const auto& p) { return plyBinary<double>(p, false); }, nullptr,
     false},
    {"PLY double BE", ".ply", [](const auto& p) { return plyBinary<double>(p, true); }, nullptr,
     false},
    {"Survex .pos", ".pos", posText, asMillimetres, true},
    {"Compass .plt", ".plt", pltText, asFeet, true},
    {"CMAP stations", ".adj", cmapStations, asFeet, true},
};

// The value a reader should see for v in format f; with no holds function it is v itself.
double held(const Format& f, double v) { return f.holds ? f.holds(v) : v; }

class RealCoordinates : public ::testing::Test {
protected:
    // Every test starts from a reset log at level 0.
    void SetUp() override {
        resetLog();
        setLogLevel(0);
    }

    // Writes the bytes under the scratch directory and returns the path the loaders are given.
    std::string write(const std::string& name, const std::string& bytes) {
        return scratch.write(name, bytes);
    }

    // The vertex lines of the model saved as OFF.
    std::vector<std::string> savedVertexLines(const velModel& m) {
        // Saves the model as OFF and skips the first two lines, the signature and the counts. The
        // next vertexCount lines are then the vertex positions as written.
        const std::string out = dir + "/saved.off";
        EXPECT_TRUE(saveOff(m, out.c_str(), false)) << lastError();
        std::istringstream text(readWhole(out));
        std::vector<std::string> lines;
        std::string line;
        std::getline(text, line);
        std::getline(text, line);
        // Stops early if the file is short, so a missing vertex shows up as a shorter list, not as
        // a stale line.
        for (uint32_t i = 0; i < m.vertexCount && std::getline(text, line); ++i)
            lines.push_back(line);
        return lines;
    }

    // The positions of the model, real and in (x, y, z) of the model.
    std::vector<Pos> realPositions(const Format& f, const velModel& m) {
        std::vector<Pos> out;
        // Centre-line files are checked through their named stations, each turned back into real
        // coordinates by realPoint. Mesh files are checked through the OFF writer's text.
        if (f.centreLine) {
            for (size_t i = 0; i < kLocal.size(); ++i) {
                auto found = m.savedPoints.find("s." + std::to_string(i));
                if (found == m.savedPoints.end()) {
                    // Records the failure but keeps going, so the other stations are still
                    // checked. The shorter result then fails the caller's size check.
                    ADD_FAILURE() << "no station " << i;
                    continue;
                }
                double at[3];
                realPoint(m, found->second, at);
                out.push_back({at[0], at[1], at[2]});
            }
            return out;
        }
        for (const std::string& line : savedVertexLines(m)) {
            // Zeroed, so a line that does not parse gives a known value as well as the failed
            // count check.
            Pos p{};
            EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &p.x, &p.y, &p.z), 3) << line;
            out.push_back(p);
        }
        return out;
    }

    NullRenderer renderer;
    ScratchDir scratch;
    // Built from scratch, which is declared before it and so is already constructed when this
    // initializer runs.
    const std::string dir = scratch.path.string();
};

TEST_F(RealCoordinates, EveryReaderAndTheWriterKeepSurveyCoordinatesWithinAMillimetre) {
    for (const Format& f : kFormats) {
        for (const Pos& by : {kUtm, kFar}) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(by.z));
            // The scene origin lives on the shared renderer and is kept once chosen. It is reset
            // before each load so that this file chooses its own.
            renderer.origin = SceneOrigin{};
            const std::vector<Pos> points = shifted(by);
            velModel m(&renderer);
            const std::string path = write(std::string("large") + f.ending, f.write(points));
            ASSERT_TRUE(m.loadFile(path.c_str(), false, nullptr)) << lastError();
            EXPECT_TRUE(renderer.origin.chosen);
            // The chosen origin's east part is a whole number of kilometres. So for 5000000.37 or
            // 9999000.37 the fraction stays in the stored, origin-relative value.
            EXPECT_EQ(std::fmod(renderer.origin.z, 1000.0), 0.0);
            const std::vector<Pos> loaded = realPositions(f, m);
            ASSERT_EQ(loaded.size(), points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                // Compared with what the file holds, not with the exact point, so a format's own
                // rounding is not blamed on the reader. A float PLY at 9,999,000 holds whole
                // metres; only the reader's further loss must stay under 1 mm.
                EXPECT_NEAR(loaded[i].x, held(f, points[i].x), 1e-3) << i;
                EXPECT_NEAR(loaded[i].y, held(f, points[i].y), 1e-3) << i;
                EXPECT_NEAR(loaded[i].z, held(f, points[i].z), 1e-3) << i;
            }
        }
    }
}

TEST_F(RealCoordinates, FilesNearTheOriginAreStoredAndWrittenAsBefore) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        renderer.origin = SceneOrigin{};
        velModel m(&renderer);
        const std::string path = write(std::string("small") + f.ending, f.write(kLocal));
        ASSERT_TRUE(m.loadFile(path.c_str(), false, nullptr)) << lastError();
        // Coordinates of about a hundred metres choose no origin and leave the model's north and
        // east origin at zero.
        EXPECT_FALSE(renderer.origin.chosen);
        EXPECT_EQ(m.origin[0], 0.0);
        EXPECT_EQ(m.origin[2], 0.0);
        if (f.centreLine) {
            // The station stored as the float the file's number rounds to.
            const Pos& p = kLocal[1];
            const velGenericPoint& s = m.savedPoints.at("s.1");
            EXPECT_EQ(s.x, static_cast<float>(held(f, p.x)));
            EXPECT_EQ(s.y, static_cast<float>(held(f, p.y)));
            EXPECT_EQ(s.z, static_cast<float>(held(f, p.z)));
            continue;
        }
        // Every written line is the six-decimal text of the float the file's value reads as.
        const std::vector<std::string> lines = savedVertexLines(m);
        ASSERT_EQ(lines.size(), kLocal.size());
        for (size_t i = 0; i < kLocal.size(); ++i) {
            // How a reader that parses straight into float sees a value. For binary PLY it is the
            // float of the double; for text formats it is strtof of the six-decimal text, e.g.
            // "0.370000" gives the float nearest 0.37, which prints back as 0.370000.
            auto asFloatRead = [&](double v) {
                if (!f.holds || f.holds == asFloat) return double(float(v));
                return double(std::strtof(formatted("%.6f", v, 0, 0).c_str(), nullptr));
            };
            // Exact text equality: near the origin the saved output must match a float reader's
            // digit for digit.
            EXPECT_EQ(lines[i], formatted("%.6f %.6f %.6f", asFloatRead(kLocal[i].x),
                                          asFloatRead(kLocal[i].y), asFloatRead(kLocal[i].z)));
        }
    }
}

TEST_F(RealCoordinates, TheFirstLargeFileChoosesTheOriginAndLaterOnesShareIt) {
    // Three models on one renderer, so they share its scene origin.
    velModel survey(&renderer), scan(&renderer), local(&renderer);
    ASSERT_TRUE(survey.loadFile(write("a.off", offText(shifted(kUtm))).c_str(), false, nullptr));
    // The first large file sets the origin to kUtm's own offset, 500000 north and 5000000 east,
    // with up left at 0.
    EXPECT_EQ(renderer.origin.x, 500000.0);
    EXPECT_EQ(renderer.origin.y, 0.0);
    EXPECT_EQ(renderer.origin.z, 5000000.0);
    // A second georeferenced file elsewhere keeps the scene's origin.
    ASSERT_TRUE(scan.loadFile(write("b.off", offText(shifted({501234, 0, 4998000}))).c_str(), false,
                              nullptr));
    // The second file keeps the scene's east origin of 5,000,000, so its first point's east value
    // of 4998000.37 is stored as -1999.63. EXPECT_FLOAT_EQ allows for the float rounding of that
    // value.
    EXPECT_EQ(scan.origin[2], 5000000.0);
    EXPECT_FLOAT_EQ(scan.vertices[0].z, -2000.0f + 0.37f);
    // A file at small coordinates keeps them as they are.
    ASSERT_TRUE(local.loadFile(write("c.off", offText(kLocal)).c_str(), false, nullptr));
    EXPECT_EQ(local.origin[2], 0.0);
    EXPECT_EQ(local.vertices[0].z, 0.37f);
    // An append keeps the model's origin, whatever the appended file holds.
    ASSERT_TRUE(survey.loadFile(write("d.off", offText(shifted(kUtm))).c_str(), true, nullptr));
    EXPECT_EQ(survey.vertexCount, 6u);
    EXPECT_EQ(survey.vertices[3].z, survey.vertices[0].z);
}

TEST_F(RealCoordinates, TheRealDowCaveSurveyIsWithinAMillimetreOfDump3d) {
    ASSERT_TRUE(survex_test::haveSurvex());
    const std::string out = dir + "/DowProv.3d";
    // Builds the .3d file from the sample survey's source; the test stops here if this fails.
    ASSERT_TRUE(survex_test::runCavern(kSurvex + "dowprov/svx/DowProv.svx", out, 8));
    // dump3d prints whole centimetres, which is what a .3d file of this version holds.
    const std::string dump = survex_test::runCommand("dump3d '" + out + "'");
    std::map<std::string, Pos> stations;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        Pos p{};
        char name[4096];
        // Only NODE lines with three numbers and a bracketed name are kept. %4095 leaves room for
        // name's terminator, and [^]] stops at the closing bracket.
        if (std::sscanf(line.c_str(), "NODE %lf %lf %lf [%4095[^]]", &p.x, &p.y, &p.z, name) == 4)
            stations[name] = p;
    }
    // More than 500 stations shows the dump was parsed, not merely run.
    ASSERT_GT(stations.size(), 500u);
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(out.c_str(), false, nullptr)) << lastError();
    double worst = 0;
    // dump3d gives east, north, up and realPoint gives north, up, east. worst is the largest
    // single-axis difference over all stations.
    for (const auto& [name, p] : stations) {
        auto found = m.savedPoints.find(name);
        ASSERT_NE(found, m.savedPoints.end()) << name;
        double at[3];  // north, up, east
        realPoint(m, found->second, at);
        worst =
            std::fmax(worst, std::fmax(std::fabs(at[2] - p.x),
                                       std::fmax(std::fabs(at[0] - p.y), std::fabs(at[1] - p.z))));
    }
    EXPECT_LT(worst, 1e-3);
    // The legs' vertices too: every one is some station's position.
    const std::string saved = dir + "/dow.off";
    ASSERT_TRUE(saveOff(m, saved.c_str(), false));
    std::istringstream text(readWhole(saved));
    std::string line;
    // Skips the signature and counts lines; the third line is the first vertex, which must lie
    // within 1 mm of some station on each axis.
    std::getline(text, line);
    std::getline(text, line);
    std::getline(text, line);
    Pos first{};
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &first.x, &first.y, &first.z), 3);
    bool matched = false;
    for (const auto& entry : stations) {
        const Pos& p = entry.second;
        // The vertex is in model axes (north, up, east), so it is compared with the station's y, z
        // and x.
        matched |= std::fabs(first.x - p.y) < 1e-3 && std::fabs(first.y - p.z) < 1e-3 &&
                   std::fabs(first.z - p.x) < 1e-3;
    }
    EXPECT_TRUE(matched) << line;
}

}  // namespace
