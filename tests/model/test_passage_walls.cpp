// Passage walls: the tube built through cross-sections, and the cross-sections a survey
// file gives its model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/PassageWalls.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

namespace {

namespace fs = std::filesystem;
using namespace survex_test;

const std::string kData = std::string(VELMO_TEST_DATA) + "/survex/";

CrossSection at(float x, float y, float z, float l, float r, float u, float d, uint32_t flags = 0) {
    return {x, y, z, l, r, u, d, flags};
}

PassageWalls built(std::vector<CrossSection> sections) {
    PassageWalls walls;
    walls.sections = std::move(sections);
    buildPassageWalls(walls);
    return walls;
}

float dot3(float ax, float ay, float az, float bx, float by, float bz) {
    return ax * bx + ay * by + az * bz;
}

bool hasVertex(const PassageWalls& w, float x, float y, float z) {
    for (const WallVertex& v : w.mesh)
        if (std::fabs(v.x - x) < 1e-3f && std::fabs(v.y - y) < 1e-3f && std::fabs(v.z - z) < 1e-3f)
            return true;
    return false;
}

TEST(PassageWalls, AStraightPassageIsABoxAroundItsLegWithNormalsOutwards) {
    // North along +x; left is west (-z), right east (+z), up +y.
    const PassageWalls w = built({at(0, 0, 0, 1, 2, 3, 0.5f), at(10, 0, 0, 1, 2, 3, 0.5f)});
    ASSERT_EQ(w.mesh.size(), 3 * passageTriangleCount(2));
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const WallVertex& v : w.mesh) {
        const float p[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    EXPECT_FLOAT_EQ(lo[0], 0);
    EXPECT_FLOAT_EQ(hi[0], 10);
    EXPECT_FLOAT_EQ(lo[1], -0.5f);
    EXPECT_FLOAT_EQ(hi[1], 3);
    EXPECT_FLOAT_EQ(lo[2], -1);
    EXPECT_FLOAT_EQ(hi[2], 2);
    for (size_t t = 0; t < w.mesh.size(); t += 3) {
        const WallVertex* v = &w.mesh[t];
        const float cx = (v[0].x + v[1].x + v[2].x) / 3 - 5;
        const float cy = (v[0].y + v[1].y + v[2].y) / 3 - 1.25f;
        const float cz = (v[0].z + v[1].z + v[2].z) / 3 - 0.5f;
        EXPECT_NEAR(dot3(v->nx, v->ny, v->nz, v->nx, v->ny, v->nz), 1.0f, 1e-5f);
        EXPECT_GT(dot3(v->nx, v->ny, v->nz, cx, cy, cz), 0) << "triangle " << t / 3;
    }
}

TEST(PassageWalls, AtABendTheSectionIsSquareToTheBisector) {
    // North 10 m, then east 10 m: the middle section's right points south-east.
    const PassageWalls w =
        built({at(0, 0, 0, 1, 1, 1, 1), at(10, 0, 0, 1, 1, 1, 1), at(10, 0, 10, 1, 1, 1, 1)});
    const float s = std::sqrt(0.5f);
    EXPECT_TRUE(hasVertex(w, 10 - s, 1, s));    // right and up
    EXPECT_TRUE(hasVertex(w, 10 + s, -1, -s));  // left and down
    EXPECT_TRUE(hasVertex(w, 9, 1, 10));        // the end: right of an eastward leg is south
}

// The tube through a pitch must not twist: each quadrilateral's two triangles face the
// same way (a twisted one is a bow tie whose halves face apart).
TEST(PassageWalls, TubesDoNotTwistAtBendsOrPitches) {
    const struct {
        const char* what;
        std::vector<CrossSection> sections;
    } cases[] = {
        {"bend", {at(0, 0, 0, 1, 2, 1, 1), at(10, 0, 0, 1, 2, 2, 1), at(10, 0, 10, 2, 1, 1, 1)}},
        {"pitch, on the same way",
         {at(0, 0, 0, 1, 2, 1, 1), at(10, 0, 0, 1, 2, 1, 1), at(10, -20, 0, 1, 2, 1, 1),
          at(20, -20, 0, 1, 2, 1, 1)}},
        {"pitch, then back the way it came",
         {at(0, 0, 0, 1, 2, 1, 1), at(10, 0, 0, 1, 2, 1, 1), at(10, -20, 0, 1, 2, 1, 1),
          at(0, -20, 0, 1, 2, 1, 1)}},
        {"first leg a pitch", {at(0, 0, 0, 1, 1, 1, 1), at(0, -5, 0, 1, 1, 1, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PassageWalls w = built(c.sections);
        // Along a pitch the sections stand in one plane: sides of no area are left out.
        ASSERT_GE(w.mesh.size(), 6u * 4);  // at least the caps and the joint's ends
        ASSERT_EQ(w.mesh.size() % 6, 0u);
        for (size_t q = 0; q < w.mesh.size(); q += 6) {
            const WallVertex &a = w.mesh[q], &b = w.mesh[q + 3];
            EXPECT_GT(dot3(a.nx, a.ny, a.nz, b.nx, b.ny, b.nz), 0) << "quadrilateral " << q / 6;
        }
    }
}

TEST(PassageWalls, PassagesStandAloneAndEmptyOnesDrawNothing) {
    // Two passages of two stations, a passage of one, and one of no size at all.
    const PassageWalls w =
        built({at(0, 0, 0, 1, 1, 1, 1), at(10, 0, 0, 1, 1, 1, 1, 1), at(0, 5, 0, 1, 1, 1, 1),
               at(0, 5, 10, 1, 1, 1, 1, 1), at(50, 0, 0, 1, 1, 1, 1, 1), at(60, 0, 0, 0, 0, 0, 0),
               at(70, 0, 0, 0, 0, 0, 0, 1)});
    EXPECT_EQ(w.mesh.size(), 2 * 3 * passageTriangleCount(2));
    // No triangle joins the first passage (y 0) to the second (y 5).
    for (size_t t = 0; t < w.mesh.size(); t += 3)
        EXPECT_TRUE(w.mesh[t].y <= 1 + 1e-4f || w.mesh[t + 1].y >= 4 - 1e-4f ||
                    w.mesh[t + 2].y >= 4 - 1e-4f)
            << t / 3;

    // A side without width or height adds no triangles: only its edges' faces remain.
    const PassageWalls flat = built({at(0, 0, 0, 1, 1, 0, 0), at(10, 0, 0, 1, 1, 0, 0)});
    EXPECT_EQ(flat.mesh.size(), 3u * 4);  // top and bottom, two triangles each
    EXPECT_TRUE(built({at(0, 0, 0, 1, 1, 1, 1, 1)}).mesh.empty());
}

class SurveyWalls : public ::testing::Test {
protected:
    void SetUp() override { resetLog(); }
    std::string cavern(const std::string& svx, int version) {
        const std::string out =
            (dir / (fs::path(svx).stem().string() + std::to_string(version) + ".3d")).string();
        EXPECT_TRUE(runCavern(svx, out, version));
        return out;
    }
    ScratchDir scratch;
    const fs::path dir = scratch.path;
    NullRenderer renderer;
};

TEST_F(SurveyWalls, CrossSectionsSitAtTheirStationsFromVersion5On) {
    ASSERT_TRUE(haveSurvex());
    for (int version = 3; version <= 8; ++version) {
        SCOPED_TRACE(version);
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile(cavern(kData + "line.svx", version).c_str(), false, nullptr));
        const std::vector<CrossSection>& s = m.passageWalls.sections;
        if (version < 5) {
            EXPECT_TRUE(s.empty());
            EXPECT_TRUE(m.passageWalls.mesh.empty());
            continue;
        }
        ASSERT_EQ(s.size(), 2u);
        const velGenericPoint one = m.savedPoints.at("line.1"), two = m.savedPoints.at("line.2");
        EXPECT_EQ(s[0].x, one.x);
        EXPECT_EQ(s[0].y, one.y);
        EXPECT_EQ(s[0].z, one.z);
        EXPECT_EQ(s[1].x, two.x);
        EXPECT_FLOAT_EQ(s[0].left, 1.0f);
        EXPECT_FLOAT_EQ(s[0].right, 2.0f);
        EXPECT_FLOAT_EQ(s[0].up, 3.0f);
        EXPECT_FLOAT_EQ(s[0].down, 0.5f);
        EXPECT_EQ(s[0].flags, 0u);
        EXPECT_EQ(s[1].flags, kSectionEndsPassage);
        EXPECT_EQ(m.passageWalls.mesh.size(), 3 * passageTriangleCount(2));
        // Display only: the centre line itself is as it always was.
        EXPECT_EQ(m.faceCount, 5u);
    }
}

TEST_F(SurveyWalls, WidePassagesAndReadingsLeftOut) {
    ASSERT_TRUE(haveSurvex());
    for (int version : {5, 8}) {
        velModel m(&renderer);
        ASSERT_TRUE(m.loadFile(cavern(kData + "wide.svx", version).c_str(), false, nullptr));
        const std::vector<CrossSection>& s = m.passageWalls.sections;
        ASSERT_EQ(s.size(), 3u) << version;
        EXPECT_FLOAT_EQ(s[0].left, 400.0f);
        EXPECT_EQ(s[0].up, 0.0f) << "not measured";
        EXPECT_FLOAT_EQ(s[1].right, 350.25f);
    }
}

TEST_F(SurveyWalls, ARealCaveAtNationalGridCoordinatesGetsItsPassages) {
    ASSERT_TRUE(haveSurvex());
    const std::string cave = cavern(kData + "dowprov/svx/DowProv.svx", 8);
    const CentreLine dump = dumpWithDump3d(cave);
    size_t sections = 0, passages = 0;
    for (const std::string& x : dump.xsects) (x == "END" ? passages : sections) += 1;
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(cave.c_str(), false, nullptr)) << lastError();
    ASSERT_EQ(m.passageWalls.sections.size(), sections);
    size_t ends = 0;
    for (const CrossSection& s : m.passageWalls.sections) ends += s.flags & kSectionEndsPassage;
    EXPECT_EQ(ends, passages);
    // Stored relative to the model origin, like the stations: within the cave, not 400 km
    // away.
    for (const WallVertex& v : m.passageWalls.mesh)
        ASSERT_LT(std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z), 5000.0f);
    EXPECT_GT(m.passageWalls.mesh.size(), 0u);
}

TEST_F(SurveyWalls, AppendingAddsPassagesAndAnotherFileClearsThem) {
    ASSERT_TRUE(haveSurvex());
    const std::string line = cavern(kData + "line.svx", 8);
    const std::string loop = cavern(kData + "loop.svx", 8);
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile(line.c_str(), false, nullptr));
    ASSERT_TRUE(m.loadFile(loop.c_str(), true, nullptr));
    ASSERT_EQ(m.passageWalls.sections.size(), 5u);
    EXPECT_EQ(m.passageWalls.sections[1].flags, kSectionEndsPassage);  // not joined to loop
    EXPECT_EQ(m.passageWalls.mesh.size(), 3 * (passageTriangleCount(2) + passageTriangleCount(3)));

    m.wallsShown = false;
    const std::string off = (dir / "t.off").string();
    FILE* f = std::fopen(off.c_str(), "w");
    std::fputs("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", f);
    std::fclose(f);
    ASSERT_TRUE(m.loadFile(off.c_str(), false, nullptr));
    EXPECT_TRUE(m.passageWalls.sections.empty());
    EXPECT_TRUE(m.passageWalls.mesh.empty());
    EXPECT_FALSE(m.wallsShown) << "the choice belongs to the slot";
}

TEST_F(SurveyWalls, TheSeparatorOfAVersion8FileSplitsTheStationNames) {
    velModel m(&renderer);
    ASSERT_TRUE(m.loadFile((kData + "survex-tests/separator.3d").c_str(), false, nullptr));
    EXPECT_EQ(m.pointSeparator, '/');
    ASSERT_TRUE(m.loadFile((kData + "survex-tests/v3.3d").c_str(), false, nullptr));
    EXPECT_EQ(m.pointSeparator, '.');
}

}  // namespace
