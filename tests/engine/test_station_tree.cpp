// How the tree lists a survey's stations: grouped by the levels of their names, each
// level in natural order, and the pane width that fits the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/StationTree.h"

namespace {

std::map<std::string, velGenericPoint> points(const std::vector<std::string>& names) {
    std::map<std::string, velGenericPoint> out;
    for (const std::string& n : names) out[n] = {0, 0, 0};
    return out;
}

// "depth:label" rows, surveys marked with a trailing '/'.
std::string listing(const std::vector<StationRow>& rows) {
    std::string out;
    for (const StationRow& r : rows)
        out += std::to_string(r.depth) + ":" + r.label + (r.survey ? "/ " : " ");
    return out;
}

TEST(NaturalOrder, NumbersCompareByValueAndTheRestWithoutCase) {
    const std::vector<std::string> sorted = {"",   "01",  "1",   "2",        "2a",
                                             "2B", "10",  "10a", "a",        "A1",
                                             "a2", "a10", "b",   "entrance", "Entrance2"};
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(naturalCompare(sorted[i], sorted[i]), 0) << sorted[i];
        for (size_t j = i + 1; j < sorted.size(); ++j) {
            EXPECT_LT(naturalCompare(sorted[i], sorted[j]), 0) << sorted[i] << " " << sorted[j];
            EXPECT_GT(naturalCompare(sorted[j], sorted[i]), 0) << sorted[j] << " " << sorted[i];
        }
    }
    // Long runs of digits compare without overflowing.
    EXPECT_LT(naturalCompare("s99999999999999999999999", "s100000000000000000000000"), 0);
}

TEST(StationRows, GroupedBySurveyInNaturalOrderSurveysFirst) {
    const auto rows = stationRows(
        points({"demo.10", "demo.2", "demo.1", "dow.pot.3", "dow.pot.12", "dow.1", "fix", "demo"}),
        '.');
    EXPECT_EQ(listing(rows), "0:demo/ 1:1 1:2 1:10 0:dow/ 1:pot/ 2:3 2:12 1:1 0:demo 0:fix ");
    // Full names: a survey's prefix, a station's own name.
    EXPECT_EQ(rows[0].name, "demo");
    EXPECT_EQ(rows[3].name, "demo.10");
    EXPECT_EQ(rows[5].name, "dow.pot");
    EXPECT_EQ(rows[7].name, "dow.pot.12");
}

// The listing sorts by keys built once per name; a plain comparison of the levels with
// naturalCompare, surveys first, must give the same order for any names.
TEST(StationRows, OrderIsThatOfComparingLevelsNaturally) {
    const std::string alphabet = std::string("aAbZ0019.x") + '\x01' + '\0' + '\xe9';
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        for (uint32_t n = 1 + next(7); n > 0; --n)
            name += alphabet[next(uint32_t(alphabet.size()))];
        names.push_back(name);
    }
    auto levels = [](const std::string& name) {
        std::vector<std::string> out(1);
        for (char c : name) {
            if (c == '.') out.emplace_back();
            else out.back().push_back(c);
        }
        return out;
    };
    std::map<std::string, velGenericPoint> all;
    for (const std::string& n : names) all[n] = {0, 0, 0};
    std::vector<std::string> expected;
    for (const auto& [name, p] : all) expected.push_back(name);
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
        const auto la = levels(a), lb = levels(b);
        for (size_t k = 0;; ++k) {
            const bool lastA = k + 1 == la.size(), lastB = k + 1 == lb.size();
            if (lastA != lastB) return lastB;
            if (const int c = naturalCompare(la[k], lb[k]); c != 0) return c < 0;
            if (lastA) return false;
        }
    });
    std::vector<std::string> listed;
    for (const StationRow& r : stationRows(all, '.'))
        if (!r.survey) listed.push_back(r.name);
    EXPECT_EQ(listed, expected);
}

TEST(StationRows, ChildRowsWalkOneLevel) {
    const auto rows =
        stationRows(points({"demo.10", "demo.2", "dow.pot.3", "dow.pot.12", "dow.1", "fix"}), '.');
    // 0 demo/ 1 2 2 10 3 dow/ 4 pot/ 5 3 6 12 7 1 8 fix
    auto labels = [&](size_t parent) {
        std::string out;
        for (size_t r : childRows(rows, parent)) out += rows[r].label + " ";
        return out;
    };
    EXPECT_EQ(labels(kTopRows), "demo dow fix ");
    EXPECT_EQ(labels(0), "2 10 ");
    EXPECT_EQ(labels(3), "pot 1 ");
    EXPECT_EQ(labels(4), "3 12 ");
    EXPECT_EQ(labels(1), "") << "a station holds nothing";
    EXPECT_EQ(labels(99), "");
    EXPECT_EQ(rows[3].end, 8u);
    EXPECT_TRUE(childRows({}, kTopRows).empty());
}

TEST(StationRows, SeparatorsAndOddNames) {
    // Another separator leaves dots alone; names without one stand at the top.
    EXPECT_EQ(listing(stationRows(points({"a/b.1", "a/b.2", "c"}), '/')), "0:a/ 1:b.1 1:b.2 0:c ");
    // Empty levels are kept as they are; nothing is lost or merged.
    EXPECT_EQ(listing(stationRows(points({".x", "a..b", "a."}), '.')), "0:/ 1:x 0:a/ 1:/ 2:b 1: ");
    EXPECT_TRUE(stationRows({}, '.').empty());
    // Case differences make different surveys, next to each other.
    EXPECT_EQ(listing(stationRows(points({"B.1", "b.1", "A.1"}), '.')),
              "0:A/ 1:1 0:B/ 1:1 0:b/ 1:1 ");
}

TEST(StationRows, DigestFollowsNamesAndSeparator) {
    const auto a = points({"x.1", "x.2"});
    EXPECT_EQ(stationsDigest(a, '.'), stationsDigest(points({"x.2", "x.1"}), '.'));
    EXPECT_NE(stationsDigest(a, '.'), stationsDigest(a, '/'));
    EXPECT_NE(stationsDigest(a, '.'), stationsDigest(points({"x.1x.2"}), '.'));
    EXPECT_NE(stationsDigest(a, '.'), stationsDigest(points({"x.1"}), '.'));
}

TEST(TreePane, AFifthOfTheWidthOrWhatTheNamesNeedUpToTwoFifths) {
    // 1000 pixels with a 5 pixel sash: the view keeps 800.
    EXPECT_EQ(treePaneWidth(1000, 5, 0), 195);
    EXPECT_EQ(treePaneWidth(1000, 5, 150), 195);
    EXPECT_EQ(treePaneWidth(1000, 5, 260), 260);
    EXPECT_EQ(treePaneWidth(1000, 5, 900), 400);
}

}  // namespace
