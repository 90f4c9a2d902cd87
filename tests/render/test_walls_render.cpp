// Passage walls of real surveys (made with Survex's cavern) in real frames: where they
// are drawn, how large, shaded or flat, and that the walls choice hides them.
#include "RenderTestSupport.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

using rendertest::Image;
using rendertest::RenderTest;

namespace {

namespace fs = std::filesystem;

const std::string kSurvex = std::string(VELMO_TEST_DATA) + "/survex/";

class WallFrames : public RenderTest {
protected:
    velModel& load(const std::string& svx) {
        const std::string out = scratch.file(fs::path(svx).stem().string() + ".3d");
        EXPECT_TRUE(survex_test::runCavern(svx, out, 8));
        models.push_back(std::make_unique<velModel>(&renderer()));
        EXPECT_TRUE(models.back()->loadFile(out.c_str(), false, nullptr)) << lastError();
        return *models.back();
    }
    // The plan view centred between two stations, `zoom` metres to either side.
    void lookDownAt(const velModel& m, const std::string& a, const std::string& b, float zoom) {
        const velGenericPoint pa = m.savedPoints.at(a), pb = m.savedPoints.at(b);
        const velGenericPoint p{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2};
        velRenderer& r = renderer();
        r.x = static_cast<float>(p.x + m.origin[0] - r.origin.x);
        r.y = static_cast<float>(p.y + m.origin[1] - r.origin.y);
        r.z = static_cast<float>(p.z + m.origin[2] - r.origin.z);
        r.views[ViewPlan].zoom = zoom;
        r.viewMode = ViewPlan;
    }
    ScratchDir scratch;
};

// Grey as walls are drawn lit: red, green and blue equal and not black.
int litGrey(const Image& image) {
    int n = 0;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const uint8_t* p = &image.rgba[i];
        n += p[0] == p[1] && p[1] == p[2] && p[0] > 30 ? 1 : 0;
    }
    return n;
}

TEST_F(WallFrames, ThePassageCoversItsPlanAreaAndTheChoiceHidesIt) {
    ASSERT_TRUE(survex_test::haveSurvex());
    velModel& m = load(kSurvex + "line.svx");
    // line.1 to line.2: 10 m at -10 degrees, 3 m across at line.1 (left 1, right 2) and
    // 1 m at line.2: in plan a trapezoid of (3 + 1) / 2 * 10 cos 10 = 19.70 square metres.
    lookDownAt(m, "line.1", "line.2", 10.0f);  // 32 pixels a metre
    renderer().lightOff();
    const Image flat = draw("line-plan-flat");
    const int area = flat.count(200, 200, 200);
    EXPECT_NEAR(area, 19.70 * 32 * 32, 19.70 * 32 * 32 * 0.03);
    // Half way along, beside the camera's mark at the centre, is the passage's roof.
    EXPECT_TRUE(flat.is(310, 250, 200, 200, 200));

    renderer().lightOn();
    const Image lit = draw("line-plan-lit");
    EXPECT_LT(lit.count(200, 200, 200), area / 10) << "shaded, not flat";
    EXPECT_NEAR(litGrey(lit), area, area * 0.05);

    m.wallsShown = false;
    const Image off = draw("line-plan-off");
    EXPECT_EQ(litGrey(off), 0);
    EXPECT_GT(off.count(255, 0, 255), 100) << "the centre line is still drawn";

    // The walls move with the model.
    m.wallsShown = true;
    m.affineMatrix[12] = 100.0f;
    EXPECT_EQ(litGrey(draw("line-plan-moved")), 0);
}

TEST_F(WallFrames, ARealCaveFarFromTheOriginShowsItsPassageAtTheStation) {
    ASSERT_TRUE(survex_test::haveSurvex());
    velModel& m = load(kSurvex + "dowprov/svx/DowProv.svx");
    ASSERT_FALSE(m.passageWalls.mesh.empty());
    // dowbergill2.dgp7.5: left 2.5, right 0.7, up 1.3, down 1.4, at national grid
    // coordinates some 400 km from the grid's origin.
    lookDownAt(m, "dowbergill2.dgp7.5", "dowbergill2.dgp7.5", 8.0f);
    const Image on = draw("dow-plan");
    const uint8_t* c = on.at(310, 250);
    EXPECT_TRUE(c[0] == c[1] && c[1] == c[2] && c[0] > 30) << int(c[0]) << " " << int(c[1]);
    EXPECT_GT(litGrey(on), 3000);
    m.wallsShown = false;
    EXPECT_EQ(litGrey(draw("dow-plan-off")), 0);
}

}  // namespace
