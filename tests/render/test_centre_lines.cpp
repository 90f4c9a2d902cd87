// Centre lines as surveyors read them: legs drawn by kind (surface, splay, duplicate),
// splays hidden on request, and station names beside their stations, thinned so that
// none overprint, at one size whatever the zoom; on made-up legs and on a real cave.
#include "RenderTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "model/ModelDisplay.h"
#include "render/GlyphAtlas.h"
#include "render/LabelLayout.h"
#include "render/NameStrip.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

using rendertest::Image;
using rendertest::RenderTest;
using rendertest::vertex;

namespace {

namespace fs = std::filesystem;

// In plan at zoom 320 one world unit is one pixel: world x counts pixel rows up from the
// centre, world z pixel columns right of it.
constexpr float kPixelZoom = 320.0f;
unsigned rowOf(float x) { return static_cast<unsigned>(239.0f - x); }

struct Leg {
    VertexRecord from, to;
    uint8_t kind;
};

struct Station {
    const char* name;
    velGenericPoint at;
};

// A centre line filled the way the survey reader fills one.
std::unique_ptr<velModel> makeSurvey(velRenderer& r, const std::vector<Leg>& legs,
                                     const std::vector<Station>& stations = {}) {
    auto m = std::make_unique<velModel>(&r);
    m->setFileName("survey.3d", false);
    m->freeData();
    const auto n = static_cast<uint32_t>(legs.size());
    m->resizeBuffers(2 * n, n);
    m->ensureLegFlags();
    for (uint32_t i = 0; i < n; ++i) {
        m->vertices[2 * i] = legs[i].from;
        m->vertices[2 * i + 1] = legs[i].to;
        m->vertexFlags[2 * i] = m->vertexFlags[2 * i + 1] = 0;
        m->faces[i] = {2 * i + 1, 2 * i + 1, 2 * i};
        m->legFlags[i] = legs[i].kind;
    }
    for (const Station& s : stations) m->stations.add(s.name, s.at, 0);
    m->flags |= HasColors | ShowEdges;
    m->finishLoad();
    return m;
}

// A leg across the right half of the plan, at height x.
Leg across(float x, uint8_t kind) {
    return {vertex(x, -1, 20, 255, 0, 255), vertex(x, -1, 300, 255, 0, 255), kind};
}

// Pixels of the names' white text, smoothed edges included (grey, but not the black
// shadow), in [c0, c1) x [r0, r1).
int white(const Image& image, unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    int n = 0;
    for (unsigned row = r0; row < r1; ++row) {
        for (unsigned c = c0; c < c1; ++c) {
            const uint8_t* p = image.at(c, row);
            n += p[0] == p[1] && p[1] == p[2] && p[0] >= 96 ? 1 : 0;
        }
    }
    return n;
}
int white(const Image& image) { return white(image, 0, 0, image.width, image.height); }

// Rightmost column holding white in the rows, -1 if none.
int rightmostWhite(const Image& image, unsigned r0, unsigned r1) {
    int right = -1;
    for (unsigned row = r0; row < r1; ++row)
        for (unsigned c = 0; c < image.width; ++c)
            if (image.is(c, row, 255, 255, 255)) right = std::max(right, static_cast<int>(c));
    return right;
}

class CentreLines : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        renderer().viewMode = ViewPlan;
        renderer().views[ViewPlan].zoom = kPixelZoom;
        renderer().views[ViewXsect].zoom = 0.001f;  // keeps the plane's trace out of the way
    }
};

TEST_F(CentreLines, LegKindsAreDrawnApartAndSplaysCanBeHidden) {
    models.push_back(
        makeSurvey(renderer(), {across(150, 0), across(75, LegSurface), across(0, LegSplay),
                                across(-75, LegDuplicate), across(-150, LegSurface | LegSplay)}));
    Image image = draw("kinds");
    auto band = [&image](float x, uint8_t r, uint8_t g, uint8_t b) {
        return image.count(r, g, b, 330, rowOf(x) - 4, 630, rowOf(x) + 4);
    };
    // An ordinary leg: magenta, two pixels wide, as before there were kinds.
    EXPECT_NEAR(band(150, 255, 0, 255), 560, 20);
    // A surface leg: orange, none of the views' own mark colours, as wide.
    EXPECT_NEAR(band(75, 255, 160, 32), 560, 20);
    EXPECT_EQ(band(75, 255, 0, 255), 0);
    // A splay: one pixel wide at half the brightness.
    EXPECT_NEAR(band(0, 127, 0, 127), 280, 10);
    EXPECT_EQ(band(0, 255, 0, 255), 0);
    // A duplicate: dashed, so about half of a full leg's pixels.
    EXPECT_NEAR(band(-75, 255, 0, 255), 280, 40);
    EXPECT_GT(band(-75, 255, 0, 255), 200);
    // Kinds combine: a surface splay is thin orange at half brightness.
    EXPECT_NEAR(band(-150, 127, 80, 16), 280, 10);

    showSplays(*models[0], false);
    image = draw("kinds-no-splays");
    EXPECT_EQ(band(0, 127, 0, 127), 0);
    EXPECT_EQ(band(-150, 127, 80, 16), 0);
    EXPECT_NEAR(band(150, 255, 0, 255), 560, 20);
    EXPECT_NEAR(band(75, 255, 160, 32), 560, 20);
    EXPECT_GT(band(-75, 255, 0, 255), 200);

    // Selected ends stay yellow whatever the kind; shown as faces, kinds do not apply.
    showSplays(*models[0], true);
    models[0]->vertexFlags[2] = models[0]->vertexFlags[3] = kVertexSelected;
    renderer().modelChanged(models[0].get());
    image = draw("kinds-selected");
    EXPECT_NEAR(band(75, 255, 255, 0), 560, 20);
}

TEST_F(CentreLines, NamesSitBesideTheirStationsAtOneSizeWhateverTheZoom) {
    models.push_back(
        makeSurvey(renderer(), {across(100, 0)}, {{"A1", {0, -1, 100}}, {"B22", {100, -1, 200}}}));
    velModel& m = *models[0];
    EXPECT_EQ(white(draw("names-off")), 0);

    showLabels(m, true);
    Image image = draw("names");
    EXPECT_EQ(renderer().stationLabels().drawnCount(), 2u);
    // To the right of each station and just above it.
    const int a1 = white(image, 420, 220, 460, 242);
    const int b22 = white(image, 520, 120, 570, 142);
    EXPECT_GT(a1, 15);
    EXPECT_GT(b22, 20);
    EXPECT_EQ(white(image), a1 + b22);

    // The same pixels at a tenth of the scale, and at ten times it, for a name whose
    // station stays in its place (and no leg that could come to lie under it).
    models.push_back(makeSurvey(renderer(), {}, {{"A1", {0, -1, 0}}}));
    showLabels(*models[1], true);
    applyDisplay(m, DisplayCommand::None);
    const int atScale = white(draw("names-scale"), 320, 220, 360, 242);
    renderer().views[ViewPlan].zoom = kPixelZoom * 10;
    EXPECT_EQ(white(draw("names-zoomed-out"), 320, 220, 360, 242), atScale);
    renderer().views[ViewPlan].zoom = kPixelZoom / 10;
    EXPECT_EQ(white(draw("names-zoomed-in"), 320, 220, 360, 242), atScale);
    EXPECT_GT(atScale, 15);

    // A model shown as nothing shows no names either.
    applyDisplay(*models[1], DisplayCommand::None);
    EXPECT_EQ(white(draw("names-hidden-model")), 0);
    applyDisplay(m, DisplayCommand::Edges);

    // Four views: each quadrant places its own names.
    renderer().viewMode = ViewFourview;
    renderer().views[ViewPlan].zoom = kPixelZoom;
    image = draw("names-fourview");
    EXPECT_GT(white(image, 0, 240, 320, 480), 10);    // plan, lower left
    EXPECT_GT(white(image, 320, 240, 640, 480), 10);  // profile, lower right
}

TEST_F(CentreLines, OverlappingNamesKeepTheNearestOne) {
    // Looking along +x from the origin, two stations in line: only one name fits.
    renderer().viewMode = ViewCaver;
    models.push_back(
        makeSurvey(renderer(), {}, {{"n", {10, 0, 0}}, {"far-away-name", {20, 0, 0}}}));
    showLabels(*models[0], true);
    Image image = draw("nearest");
    EXPECT_EQ(renderer().stationLabels().drawnCount(), 1u);
    const int shortName = rightmostWhite(image, 200, 240);
    EXPECT_GT(shortName, 320);
    EXPECT_LT(shortName, 340);

    // From the far side the other one is nearer.
    renderer().x = 30;
    renderer().yaw = 3.1415927f;
    image = draw("nearest-turned");
    EXPECT_EQ(renderer().stationLabels().drawnCount(), 1u);
    EXPECT_GT(rightmostWhite(image, 200, 240), 380);

    // A station behind the camera gets no name, one off to the side its own.
    models[0]->stations.add("behind", {40, 0, 0}, 0);
    models[0]->stations.add("aside", {0, 0, -8}, 0);
    draw("nearest-behind-aside");
    EXPECT_EQ(renderer().stationLabels().drawnCount(), 2u);
}

class RealCave : public CentreLines {
protected:
    void SetUp() override {
        CentreLines::SetUp();
        ASSERT_TRUE(survex_test::haveSurvex()) << "Survex's cavern is needed (package survex)";
        file = scratch.path / "DowProv.3d";
        ASSERT_TRUE(survex_test::runCavern(
            std::string(VELMO_TEST_DATA) + "/survex/dowprov/svx/DowProv.svx", file.string(), 8));
    }
    ScratchDir scratch;
    fs::path file;
};

TEST_F(RealCave, DowCaveWithAndWithoutNamesAndSplays) {
    auto model = std::make_unique<velModel>(&renderer());
    ASSERT_TRUE(model->loadFile(file.string().c_str(), false, nullptr)) << lastError();
    velModel& m = *model;
    m.wallsShown = false;  // names are told by their white; lit walls may be white too
    models.push_back(std::move(model));
    // The whole survey in plan (it spans about 1.4 km north to south), in real
    // coordinates about 400 km from the grid's origin, which the load made the scene's.
    const SceneOrigin& o = renderer().origin;
    ASSERT_TRUE(o.chosen);
    renderer().x = toStored(473650.0, o.x);
    renderer().y = toStored(400.0, o.y);
    renderer().z = toStored(398750.0, o.z);
    renderer().views[ViewPlan].zoom = 900;
    Image image = draw("dow-plain");
    const int legs = image.count(255, 0, 255);
    const int splays = image.count(127, 0, 127);
    EXPECT_GT(legs, 1000);
    EXPECT_GT(image.count(255, 160, 32), 20);  // the surface legs
    EXPECT_GT(splays, 0);
    EXPECT_EQ(white(image), 0);

    showLabels(m, true);
    image = draw("dow-names");
    const size_t names = renderer().stationLabels().drawnCount();
    EXPECT_GT(names, 15u);
    EXPECT_LT(names, m.stations.size() / 2) << "most names give way at this scale";
    EXPECT_GT(white(image), static_cast<int>(names) * 15);

    // Closer in, over the tangle of Dow Cave itself, a good share of its names fit.
    renderer().x = toStored(474290.0, o.x);
    renderer().z = toStored(398680.0, o.z);
    renderer().views[ViewPlan].zoom = 60;
    draw("dow-names-closer");
    EXPECT_GT(renderer().stationLabels().drawnCount(), 10u);

    renderer().views[ViewPlan].zoom = 900;
    renderer().x = toStored(473650.0, o.x);
    renderer().z = toStored(398750.0, o.z);
    showSplays(m, false);
    showLabels(m, false);
    image = draw("dow-no-splays");
    EXPECT_EQ(image.count(127, 0, 127), 0);
    EXPECT_EQ(white(image), 0);
    EXPECT_GT(image.count(255, 0, 255), legs - splays);
}

// --- layout and glyphs, without GL ---

TEST(LabelLayout, StationsOutsideTheVolumeOrBehindTheEyeAreLeftOut) {
    StationTable table;
    table.add("in", {0.5f, -0.5f, 0}, 0);
    table.add("right", {1.5f, 0, 0}, 0);
    table.add("deep", {0, 0, 2}, 0);
    table.add("nan", {std::nanf(""), 0, 0}, 0);
    table.add("corner", {-1, 1, -1}, 0);
    std::vector<LabelSpot> spots;
    projectStations(table, identityMatrix(), 200, 100, 7, spots);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_FLOAT_EQ(spots[0].x, 150);
    EXPECT_FLOAT_EQ(spots[0].y, 25);
    EXPECT_EQ(spots[0].model, 7u);
    EXPECT_EQ(spots[1].station, 4u);
    EXPECT_FLOAT_EQ(spots[1].x, 0);
    EXPECT_FLOAT_EQ(spots[1].y, 100);
    Mat4 flipped = identityMatrix();
    flipped.m[15] = -1;  // every point behind the eye
    spots.clear();
    projectStations(table, flipped, 200, 100, 0, spots);
    EXPECT_TRUE(spots.empty());

    std::vector<LabelSpot> order{{0.5f, 0, 0, 0, 0}, {-0.5f, 0, 0, 0, 1}, {0.5f, 0, 0, 0, 2}};
    sortNearestFirst(order);
    EXPECT_EQ(order[0].station, 1u);
    EXPECT_EQ(order[1].station, 0u);
    EXPECT_EQ(order[2].station, 2u);
}

TEST(LabelLayout, BoxesOverlapAcrossCellsButNotAtTheirEdges) {
    LabelOccupancy taken;
    taken.reset(300, 100);
    taken.take({60, 20, 130, 40});  // spans two cells across and two down
    EXPECT_TRUE(taken.overlaps({129, 39, 140, 50}));
    EXPECT_TRUE(taken.overlaps({0, 0, 300, 100}));
    EXPECT_TRUE(taken.overlaps({100, 30, 101, 31}));
    EXPECT_FALSE(taken.overlaps({130, 20, 200, 40}));  // edges only touch
    EXPECT_FALSE(taken.overlaps({60, 40, 130, 60}));
    EXPECT_FALSE(taken.overlaps({-50, -50, -10, -10}));  // off the viewport
    taken.take({280, 90, 400, 120});                     // reaching past the viewport
    EXPECT_TRUE(taken.overlaps({290, 95, 299, 99}));
    taken.reset(300, 100);
    EXPECT_FALSE(taken.overlaps({0, 0, 300, 100}));
}

TEST(NameStrip, NamesAreDrawnOnceEachInARectangleOfTheirOwn) {
    const char* font = findLabelFont();
    ASSERT_NE(font, nullptr) << "fonts-dejavu-core is needed";
    GlyphAtlas atlas;
    ASSERT_TRUE(atlas.build(font, 13)) << lastError();
    NameStrip strip;
    const StripName* a = strip.add(atlas, "dowcave.dow1.22");
    ASSERT_NE(a, nullptr);
    const StripName first = *a;
    EXPECT_EQ(strip.add(atlas, "dowcave.dow1.22"), strip.find("dowcave.dow1.22"));
    EXPECT_EQ(strip.find("elsewhere"), nullptr);
    int left = 0, right = 0;
    nameExtent(atlas, "dowcave.dow1.22", left, right);
    EXPECT_EQ(first.left, left);
    EXPECT_EQ(first.width, right - left);
    EXPECT_EQ(first.bottom, -1);  // no descenders: only the shadow is below the baseline
    int changedFirst = 0, changedEnd = 0;
    strip.takeChangedRows(changedFirst, changedEnd);
    EXPECT_EQ(changedFirst, 0);
    EXPECT_EQ(changedEnd, first.height + 1);
    strip.takeChangedRows(changedFirst, changedEnd);
    EXPECT_EQ(changedEnd, changedFirst);

    // Many names: none overlaps another, blank texels between them, until it is full.
    std::vector<StripName> all{first};
    for (int i = 0; i < 100000; ++i) {
        const StripName* n = strip.add(atlas, "station." + std::to_string(i));
        if (n == nullptr) break;
        all.push_back(*n);
    }
    EXPECT_GT(all.size(), 1000u);
    EXPECT_LT(all.size(), 100001u) << "the strip fills up";
    EXPECT_LE(strip.height(), NameStrip::kMaxHeight);
    for (size_t i = 1; i < all.size(); ++i) {
        const StripName& p = all[i - 1];
        const StripName& q = all[i];
        const bool apart = q.x >= p.x + p.width + 1 || q.y >= p.y + p.height + 1;
        ASSERT_TRUE(apart) << i;
        ASSERT_LE(q.x + q.width, NameStrip::kWidth);
    }

    // The texels: white where the text is opaque, black shadow below and right of it.
    const std::vector<uint8_t>& texels = strip.texels(first.y, first.y + first.height + 1);
    int white = 0, shadow = 0;
    for (int y = 0; y < first.height; ++y) {
        for (int x = first.x; x < first.x + first.width; ++x) {
            const uint8_t* t = &texels[2 * (static_cast<size_t>(y) * NameStrip::kWidth + x)];
            white += t[0] == 255 && t[1] == 255;
            shadow += t[0] == 0 && t[1] > 128;
        }
    }
    EXPECT_GT(white, 30);
    EXPECT_GT(shadow, 30);

    // Cleared, it starts again at the top, and the rows it held change.
    const int used = strip.height();
    strip.clear();
    EXPECT_EQ(strip.find("dowcave.dow1.22"), nullptr);
    strip.takeChangedRows(changedFirst, changedEnd);
    EXPECT_EQ(changedFirst, 0);
    EXPECT_EQ(changedEnd, used);
    EXPECT_EQ(strip.add(atlas, "x")->y, 0);
}

TEST(GlyphAtlas, RendersTheFontAndMeasuresText) {
    const char* font = findLabelFont();
    ASSERT_NE(font, nullptr) << "fonts-dejavu-core is needed";
    GlyphAtlas atlas;
    ASSERT_TRUE(atlas.build(font, 13)) << lastError();
    EXPECT_GT(atlas.ascender, 8);
    EXPECT_LT(atlas.descender, 0);
    EXPECT_GT(atlas.glyph('W').advance, atlas.glyph('i').advance);
    EXPECT_EQ(atlas.textWidth("Wi"), atlas.glyph('W').advance + atlas.glyph('i').advance);
    EXPECT_EQ(atlas.glyph(' ').width, 0);
    // Every glyph lies inside the atlas and carries ink.
    for (uint32_t c :
         {uint32_t{'A'}, uint32_t{'g'}, uint32_t{'~'}, uint32_t{0xE9}, uint32_t{0xFF}}) {
        const Glyph& g = atlas.glyph(c);
        ASSERT_GT(g.width, 0) << c;
        ASSERT_LE(g.x + g.width, atlas.width);
        ASSERT_LE(g.y + g.height, atlas.height);
        int ink = 0;
        for (unsigned row = g.y; row < g.y + g.height; ++row)
            for (unsigned col = g.x; col < g.x + g.width; ++col)
                ink += atlas.coverage[row * atlas.width + col];
        EXPECT_GT(ink, 0) << c;
    }

    // UTF-8: Latin-1 letters have glyphs of their own; anything else, or broken bytes,
    // is one '?' per character.
    const std::string text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFFz\xC3";
    std::vector<uint32_t> decoded;
    for (size_t at = 0; at < text.size();) decoded.push_back(GlyphAtlas::nextCodePoint(text, at));
    EXPECT_EQ(decoded, (std::vector<uint32_t>{0xE9, 0x20AC, 0x1F600, 0xFFFD, 'z', 0xFFFD}));
    EXPECT_EQ(&atlas.glyph(0x20AC), &atlas.glyph('?'));
    EXPECT_NE(&atlas.glyph(0xE9), &atlas.glyph('?'));

    resetLog();
    EXPECT_FALSE(atlas.build("/nonexistent/font.ttf", 13));
    EXPECT_NE(std::string(lastError()).find("/nonexistent/font.ttf"), std::string::npos);
}

}  // namespace
