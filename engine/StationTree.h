#pragma once
// How the tree lists a model's saved points: a survey's stations grouped by survey, the
// levels of their names split at the survey's separator ("dow.entrance.12" is station
// 12 of survey entrance of survey dow), each level in natural order (2, 2a, 10),
// surveys before the stations beside them. Free of the toolkit: the tree only
// turns the rows into items.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/ModelTypes.h"

// One row of the listing, in the order shown: every survey row is followed by its
// contents, one level deeper.
struct StationRow {
    int depth = 0;        // 0: directly under the model
    bool survey = false;  // a survey (a level of names), or a station
    std::string label;    // the last level of the name, as shown
    std::string name;     // the full name: the station's, or the survey's prefix
    size_t end = 0;       // the index just past its contents (past itself for a station)
};

// The parent of the rows at depth 0.
constexpr size_t kTopRows = static_cast<size_t>(-1);

// Negative, zero or positive as a sorts before, with or after b: runs of digits
// compare as numbers (leading zeros first break a tie), the rest byte by byte without
// regard to case, then byte by byte.
int naturalCompare(std::string_view a, std::string_view b);

std::vector<StationRow> stationRows(const std::map<std::string, velGenericPoint>& points,
                                    char separator);
// The indices of the rows one level inside row `parent` (kTopRows: the rows at depth 0),
// so that a tree can make the items of a survey only when it is opened.
std::vector<size_t> childRows(const std::vector<StationRow>& rows, size_t parent);

// A digest of the names and the separator: equal digests mean the same rows.
uint64_t stationsDigest(const std::map<std::string, velGenericPoint>& points, char separator);

// The width of the tree pane beside a view `clientWidth` pixels wide: a fifth of it
// (less the sash, so that the view keeps four fifths), or more when the names need it,
// up to two fifths.
int treePaneWidth(int clientWidth, int sashWidth, int namesWidth);
