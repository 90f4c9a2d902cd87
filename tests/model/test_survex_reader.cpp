// The centre-line reader against Survex itself: .3d files of every version made by cavern
// at test time, rare forms from Survex's own test suite, position lists, Compass and CMAP
// files, each compared item by item with what dump3d prints for the same file.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "model/SurvexImage.h"
#include "support/ScratchDir.h"
#include "support/SurvexDump.h"

namespace {

namespace fs = std::filesystem;
using namespace survex_test;

// The Survex part of the test data folder, taken from the macro.
const std::string kData = std::string(VELMO_TEST_DATA) + "/survex/";

// Both members are static: the folder is made before the suite's first test and removed after its
// last.
class SurvexReader : public ::testing::Test {
protected:
    // One folder for the suite: cavern's output is shared by its tests.
    static void SetUpTestSuite() {
        scratch = std::make_unique<ScratchDir>();
        dir = scratch->path;
    }
    static void TearDownTestSuite() { scratch.reset(); }
    static std::unique_ptr<ScratchDir> scratch;
    static fs::path dir;
};
// Definitions of the static members that the suite set-up fills.
std::unique_ptr<ScratchDir> SurvexReader::scratch;
fs::path SurvexReader::dir;

// Leg kinds (surface, duplicate, splay) are compared unless the dump is known to leave
// them out.
void expectSame(const CentreLine& ours, const CentreLine& theirs, bool kinds = true) {
    // A failed read stops the comparison here; the ASSERT leaves only this helper.
    ASSERT_FALSE(ours.failed) << "error code " << ours.errorCode;
    EXPECT_EQ(ours.version, theirs.version);
    // Two empty results would compare equal, so one that printed nothing is flagged.
    EXPECT_FALSE(theirs.legs.empty() && theirs.stations.empty()) << "dump3d printed nothing";
    EXPECT_EQ(ours.legs, theirs.legs);
    EXPECT_EQ(ours.stations, theirs.stations);
    // Cross-sections are read from Survex 3D files only (Compass plot files have them too).
    if (ours.version >= 0) {
        EXPECT_EQ(ours.xsects, theirs.xsects);
    }
    if (kinds) {
        EXPECT_EQ(ours.legKinds, theirs.legKinds);
    }
}

// Five sources in eight versions give forty files, each named after its source stem and version so
// that none overwrites another.
TEST_F(SurvexReader, EveryVersionCavernWritesMatchesDump3d) {
    ASSERT_TRUE(haveSurvex()) << "Survex's cavern and dump3d are needed (Debian package survex)";
    const std::string sources[] = {kData + "line.svx", kData + "loop.svx", kData + "wide.svx",
                                   kData + "dowprov/svx/DowProv.svx",
                                   kData + "dowprov/svx/DowCave.svx"};
    for (const std::string& svx : sources) {
        for (int version = 1; version <= 8; ++version) {
            std::string out =
                (dir / (fs::path(svx).stem().string() + "_v" + std::to_string(version) + ".3d"))
                    .string();
            SCOPED_TRACE(out);
            // runCavern writes the file in the given format version.
            ASSERT_TRUE(runCavern(svx, out, version));
            expectSame(readWithOurs(out), dumpWithDump3d(out));
        }
    }
}

// Versions 3 to 7 can carry error records, and both readers must pass over them alike.
TEST_F(SurvexReader, ErrorRecordsOfVersions3To7AreSkippedAsDump3dDoes) {
    ASSERT_TRUE(haveSurvex());
    for (const char* svx : {"loop.svx", "dowprov/svx/DowProv.svx"}) {
        for (int version = 3; version <= 7; ++version) {
            // The one file name per version is rewritten for each source.
            std::string out = (dir / ("errors_v" + std::to_string(version) + ".3d")).string();
            SCOPED_TRACE(std::string(svx) + " v" + std::to_string(version));
            ASSERT_TRUE(runCavern(kData + svx, out, version));
            // Error records are added to cavern's output; the dump3d check that follows proves
            // they are there, so the comparison really covers them.
            ASSERT_TRUE(addErrorRecords(out));
            ASSERT_NE(runCommand("dump3d '" + out + "'").find("ERROR_INFO #legs 3"),
                      std::string::npos);
            expectSame(readWithOurs(out), dumpWithDump3d(out));
        }
    }
}

// Files kept from Survex's suite are read straight from the data folder, and dump3d is still
// needed for the reference.
TEST_F(SurvexReader, RareFormsMatchDump3d) {
    ASSERT_TRUE(haveSurvex());
    // Text v0.01 (LF and CRLF), Bv0.01, v2 and v3 from old Survex versions; version 8 with
    // dates and with a '/' separator and a coordinate system.
    for (const char* name :
         {"v0.3d", "v0b.3d", "v1.3d", "v2.3d", "v3.3d", "dump3ddate.3d", "separator.3d"}) {
        SCOPED_TRACE(name);
        std::string path = kData + "survex-tests/" + name;
        expectSame(readWithOurs(path), dumpWithDump3d(path));
    }
}

// Stored dumps are the reference here, so this test does not need Survex.
TEST_F(SurvexReader, CompassAndCmapFilesMatchSurvexDumps) {
    // Names keep their blank-separated parts; feet become metres.
    const std::pair<const char*, const char*> cases[] = {
        {"cmap.sht", "cmap.dump"},
        {"cmapstn.adj", "cmapstn.dump"},
        {"pltexport.plt", "pltexport.plt.dump3d144.txt"},
        {"multisurvey.plt", "multisurvey.dump"},
        {"pre1970.plt", "pre1970.dump"},
        {"multisection.plt", "multisection.dump"},
    };
    for (const auto& [file, dump] : cases) {
        SCOPED_TRACE(file);
        std::ifstream in(kData + "survex-tests/" + dump);
        // Reads the whole stored dump into text for parseDump.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // dump3d 1.4.4 prints no PLT leg flags: pltexport's kinds are checked below.
        const bool dumpHasKinds = std::string(dump).find("dump3d144") == std::string::npos;
        // Leg kinds are compared only when the dump prints them.
        expectSame(readWithOurs(kData + "survex-tests/" + file), parseDump(text), dumpHasKinds);
    }
    // pltexport.svx: three plain legs, a surface leg (FP), two duplicates (FL), a splay
    // (FS) and two splays of a surface block (FPS).
    const std::vector<int> kinds{0,
                                 0,
                                 0,
                                 kLegSurface,
                                 kLegDuplicate,
                                 kLegDuplicate,
                                 kLegSplay,
                                 kLegSurface | kLegSplay,
                                 kLegSurface | kLegSplay};
    // One kind per leg, in leg order: pltexport.plt has nine legs.
    EXPECT_EQ(readWithOurs(kData + "survex-tests/pltexport.plt").legKinds, kinds);
}

// Cavern's position list for the survey must give the same stations as dump3d prints from the 3D
// file.
TEST_F(SurvexReader, PositionListsGiveTheStationsOfTheSurvey) {
    ASSERT_TRUE(haveSurvex());
    std::string out = (dir / "dowprov_pos.3d").string();
    ASSERT_TRUE(runCavern(kData + "dowprov/svx/DowProv.svx", out, 8));
    CentreLine survey = dumpWithDump3d(out);
    CentreLine pos = readWithOurs(kData + "dowprov/DowProv_cavern144.pos");
    ASSERT_FALSE(pos.failed);
    // Position lists report a version of their own and give no legs.
    EXPECT_EQ(pos.version, kImgVersionPosList);
    EXPECT_TRUE(pos.legs.empty());
    EXPECT_EQ(pos.stations, survey.stations);

    // Station names thousands of characters long.
    CentreLine longNames = readWithOurs(kData + "survex-tests/pos.pos");
    ASSERT_FALSE(longNames.failed);
    EXPECT_EQ(longNames.stations.size(), 8u);
    EXPECT_TRUE(longNames.stations.count("-2.59 9.65 -0.35 [2]"));
    // The set orders station strings as text, and the first one in that order is over 2000
    // characters long.
    EXPECT_GT(longNames.stations.begin()->size(), 2000u);
}

// A Compass export of the same cave, compared with the survey station by station through the
// station names.
TEST_F(SurvexReader, CompassExportOfARealCaveHasItsLegs) {
    ASSERT_TRUE(haveSurvex());
    std::string out = (dir / "dowprov_plt.3d").string();
    ASSERT_TRUE(runCavern(kData + "dowprov/svx/DowProv.svx", out, 8));
    CentreLine survey = dumpWithDump3d(out);
    CentreLine plt = readWithOurs(kData + "dowprov/DowProv_cavern144.plt");
    ASSERT_FALSE(plt.failed) << plt.errorCode;
    EXPECT_EQ(plt.version, kImgVersionCompass);
    // Feet with three decimals: every station lies within a centimetre of the survey's.
    ASSERT_FALSE(plt.stations.empty());
    std::map<std::string, std::array<double, 3>> where;
    for (const std::string& s : survey.stations) {
        double x, y, z;
        // The width of 4095 keeps the name and its terminator within the 4096-byte buffer.
        char name[4096];
        // Parses the "x y z [name]" form, with %[^]] taking everything up to the closing bracket;
        // strings that do not parse are left out.
        if (std::sscanf(s.c_str(), "%lf %lf %lf [%4095[^]]", &x, &y, &z, name) == 4)
            where[name] = {x, y, z};
    }
    size_t matched = 0;
    for (const std::string& s : plt.stations) {
        double x, y, z;
        char name[4096];
        ASSERT_EQ(std::sscanf(s.c_str(), "%lf %lf %lf [%4095[^]]", &x, &y, &z, name), 4);
        // The plot file's names carry a prefix before a blank, and the part after the first blank
        // is the survey's name.
        const char* blank = std::strchr(name, ' ');
        auto it = where.find(blank ? blank + 1 : name);
        // Stations with no match in the survey are skipped; the share checked below limits how
        // many may be missing.
        if (it == where.end()) continue;
        ++matched;
        EXPECT_NEAR(x, it->second[0], 0.011) << s;
        EXPECT_NEAR(y, it->second[1], 0.011) << s;
        EXPECT_NEAR(z, it->second[2], 0.011) << s;
    }
    // More than 85 % of the survey's stations must be matched, and the plot must hold more than 90
    // % of the survey's legs.
    EXPECT_GT(matched, where.size() * 85 / 100);
    EXPECT_GT(plt.legs.size(), survey.legs.size() * 9 / 10);
}

// Reads bytes given in the test through the same path as a file.
CentreLine readBytes(const std::string& bytes, SurvexImage** keep = nullptr) {
    CentreLine c;
    // fmemopen reads the test's bytes as a stream. The cast drops const only because the call
    // takes char*, and the "rb" mode only reads.
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    int code = 0;
    // The image takes the stream with fclose as its closer; when it fails, code gives the reason.
    SurvexImage* image = openImage(f, std::fclose, "mem", &code);
    if (!image) {
        c.failed = true;
        c.errorCode = code;
        return c;
    }
    c.version = image->version;
    ImagePoint p;
    // Reads items until ImgStop. ImgBad ends the loop with the image's error code and keeps what
    // was read before it.
    for (int item; (item = readItem(image, &p)) != ImgStop;) {
        if (item == ImgBad) {
            c.failed = true;
            c.errorCode = image->errorCode;
            break;
        }
        // Stations are recorded as "x y z [label]" through fmt, and legs as the end point of each
        // line item.
        if (item == ImgLabel) c.stations.insert(fmt(p.x, p.y, p.z) + " [" + image->label + "]");
        if (item == ImgLine) c.legs.push_back(fmt(p.x, p.y, p.z));
    }
    // With keep, the caller owns the image and must call closeImage.
    if (keep) *keep = image;
    else closeImage(image);
    return c;
}

// The literal holds a NUL between the title and the coordinate system. sizeof - 1 drops only the
// literal's own terminator, and a NUL is then appended after the date line. Traced, the title is
// "title", the system is EPSG:7405 and the date is 1000, as the header test checks.
std::string v8(const std::string& items) {
    static const char header[] = "Survex 3D Image File\nv8\ntitle\0EPSG:7405\n@1000\n";
    return std::string(header, sizeof header - 1) + '\0' + items;
}

// Gives the little-endian bytes of v: 100 becomes 64 00 00 00 in hex, and -1 becomes four ff bytes
// through the unsigned cast.
std::string le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((uint32_t(v) >> (8 * i)) & 0xff);
    return s;
}

// Twelve bytes: x, then y, then z.
std::string point(int32_t x, int32_t y, int32_t z) { return le32(x) + le32(y) + le32(z); }

TEST_F(SurvexReader, BrokenFilesGiveTheirErrorCodes) {
    // A version 8 body with one leg, which the cut and unterminated cases below shorten.
    const std::string okV8 = v8("\x0f" + point(0, 0, 0) + std::string(1, '\0') +
                                "\x40\x02"
                                "ab" +
                                point(100, 0, 0) +
                                std::string("\x82\x02"
                                            ".1",
                                            4) +
                                point(100, 0, 0) + std::string(1, '\0'));
    struct Case {
        const char* name;
        std::string bytes;
        int code;         // 0: reads to the end
        size_t legsRead;  // before the error
    };
    const Case cases[] = {
        {"a good version 8 file", okV8, 0, 1},
        {"version 9 is too new", "Survex 3D Image File\nv9\nt\nd\n", ImgTooNew, 0},
        {"version 12 is too new", "Survex 3D Image File\nv12\nt\nd\n", ImgTooNew, 0},
        {"version 1 written as v1", "Survex 3D Image File\nv1\nt\nd\n", ImgBadFormat, 0},
        {"not a survey file", "PK\x03\x04 something else", ImgBadFormat, 0},
        {"empty", "", ImgBadFormat, 0},
        {"header cut short", "Survex 3D Image File\nv8\ntitle\n", ImgBadFormat, 0},
        {"cut inside a point", okV8.substr(0, okV8.size() - 12), ImgBadFormat, 1},
        {"no end mark", okV8.substr(0, okV8.size() - 1), ImgBadFormat, 1},
        {"label drops more than it has", v8(std::string("\x80\x30", 2) + point(0, 0, 0)),
         ImgBadFormat, 0},
        {"reserved code", v8("\x05"), ImgBadFormat, 0},
        {"v3 trims more than it has",
         "Survex 3D Image File\nv3\nt\nd\n\x0f" + point(0, 0, 0) + "\x1f", ImgBadFormat, 0},
        {"v3 label longer than the file",
         "Survex 3D Image File\nv3\nt\nd\n\x40\xff" + le32(-1) + "abc", ImgBadFormat, 0},
        {"text with a word for a number", "Survex 3D Image File\nv0.01\nt\nd\nmove 1 2 x\n",
         ImgBadFormat, 0},
        {"text with an unknown keyword", "Survex 3D Image File\nv0.01\nt\nd\nsplurge 1 2 3\n",
         ImgBadFormat, 0},
        {"Compass line without a station", "Z 1 2 3 4 5 6\nM 1 2 3\n", ImgBadFormat, 0},
        {"CMAP without its ruler line", "  TITLE\n Old  New\nA1 A1 0 0 0 0 0 0\n", ImgBadFormat, 0},
    };
    // Each case runs through readBytes, and a failing case must report exactly its code and the
    // legs read before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CentreLine got = readBytes(c.bytes);
        // failed must be set exactly when a code is expected.
        EXPECT_EQ(got.failed, c.code != 0);
        EXPECT_EQ(got.errorCode, c.code);
        EXPECT_EQ(got.legs.size(), c.legsRead);
    }
    // A closed stream is not a file at all.
    int code = 0;
    // A null stream gives no image and ImgFileNotFound.
    EXPECT_EQ(openImage(nullptr, std::fclose, "none", &code), nullptr);
    EXPECT_EQ(code, ImgFileNotFound);
}

TEST_F(SurvexReader, HeaderTitleDateAndNamesAreDecoded) {
    SurvexImage* image = nullptr;
    // Points are stored in hundredths: point(1, 2, 3) comes out as 0.01 0.02 0.03. Label "a.b.c"
    // less its last three characters is "a.", and adding "d" gives "a.d".
    CentreLine c = readBytes(v8(std::string("\x0f", 1) + point(0, 0, 0) + std::string(1, '\0') +
                                std::string("\x80\x05"
                                            "a.b.c",
                                            7) +
                                point(1, 2, 3) +
                                std::string("\x80\x31"
                                            "d",
                                            3) +
                                point(4, 5, 6) +  // drop 3, add "d"
                                std::string("\x80\x00\x01\x02"
                                            "ef",
                                            6) +
                                point(7, 8, 9) + std::string(1, '\0')),
                             &image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->title, "title");
    EXPECT_EQ(image->coordinateSystem, "EPSG:7405");
    // The @1000 header line gives 1000 seconds.
    EXPECT_EQ(image->dateSeconds, 1000);
    closeImage(image);
    EXPECT_EQ(c.stations, (std::set<std::string>{"0.01 0.02 0.03 [a.b.c]", "0.04 0.05 0.06 [a.d]",
                                                 "0.07 0.08 0.09 [a.ef]"}));

    // An extended elevation's title loses its marker; a text date is understood.
    c = readBytes("Survex 3D Image File\nv3\nCave (extended)\nSun,2002.03.17 14:01:07 GMT\n" +
                      std::string("\x0f", 1) + point(0, 0, 0) + std::string(1, '\0'),
                  &image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->title, "Cave");
    EXPECT_TRUE(image->extended);
    EXPECT_EQ(image->dateSeconds, 1016373667);
    closeImage(image);
}

// A leap second rolls over to the next midnight: 1016373667 for 14:01:07 less 50467 seconds is the
// start of that day, 1016323200, and adding 86400 gives 1016409600. Hours, minutes, seconds, years
// or days out of range, including values at the int32 limits, give -1.
TEST_F(SurvexReader, DatesOutOfRangeAreNoDates) {
    const struct {
        const char* date;
        int64_t seconds;
    } cases[] = {
        {"2002.03.17 23:59:60 GMT", 1016409600},  // a leap second
        {"2002.03.17 999999999:00:00 GMT", -1},   {"2002.03.17 14:2147483647:07 GMT", -1},
        {"2002.03.17 14:01:-2147483648 GMT", -1}, {"2002.03.17 24:00:00 GMT", -1},
        {"-2147483648.03.17 14:01:07 GMT", -1},   {"2147483647.12.31 23:59:59 GMT", -1},
        {"2002.02.31 14:01:07 GMT", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        SurvexImage* image = nullptr;
        readBytes(std::string("Survex 3D Image File\nv3\nCave\n") + c.date + "\n" +
                      std::string("\x0f", 1) + point(0, 0, 0) + std::string(1, '\0'),
                  &image);
        ASSERT_NE(image, nullptr);
        // -1 marks a file without a date.
        EXPECT_EQ(image->dateSeconds, c.seconds);
        closeImage(image);
    }
}

}  // namespace
