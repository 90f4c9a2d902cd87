#include "engine/StationTree.h"

#include <algorithm>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
int sign(bool less) { return less ? -1 : 1; }

// Skips a run of digits from `at`: the count of leading zeros, and the rest.
std::string_view digitRun(std::string_view s, size_t& at, size_t& zeros) {
    const size_t start = at;
    while (at < s.size() && s[at] == '0') ++at;
    zeros = at - start;
    const size_t significant = at;
    while (at < s.size() && isDigit(s[at])) ++at;
    return s.substr(significant, at - significant);
}

// A name split into its levels; `levels` indexes the shared array of parts.
struct Entry {
    const std::string* name;
    size_t first, count;
};

struct ByLevels {
    const std::vector<std::string_view>& parts;
    bool operator()(const Entry& a, const Entry& b) const {
        for (size_t k = 0;; ++k) {
            const bool lastA = k + 1 == a.count, lastB = k + 1 == b.count;
            // A survey sorts before a station of the same level.
            if (lastA != lastB) return lastB;
            const int c = naturalCompare(parts[a.first + k], parts[b.first + k]);
            if (c != 0) return c < 0;
            if (lastA) return false;
        }
    }
};

void splitLevels(const std::string& name, char separator, std::vector<std::string_view>& parts) {
    std::string_view rest(name);
    size_t cut;
    while (separator != '\0' && (cut = rest.find(separator)) != std::string_view::npos) {
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    parts.push_back(rest);
}

// Sets each row's end: a survey's contents run until the next row no deeper than it.
void markEnds(std::vector<StationRow>& rows) {
    std::vector<size_t> open;
    for (size_t i = 0; i < rows.size(); ++i) {
        while (!open.empty() && rows[open.back()].depth >= rows[i].depth) {
            rows[open.back()].end = i;
            open.pop_back();
        }
        rows[i].end = i + 1;
        if (rows[i].survey) open.push_back(i);
    }
    for (size_t i : open) rows[i].end = rows.size();
}

}  // namespace

int naturalCompare(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    int tie = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t zerosA, zerosB;
            const std::string_view x = digitRun(a, i, zerosA), y = digitRun(b, j, zerosB);
            if (x.size() != y.size()) return sign(x.size() < y.size());
            if (const int c = x.compare(y); c != 0) return sign(c < 0);
            if (tie == 0 && zerosA != zerosB) tie = sign(zerosA > zerosB);
            continue;
        }
        const auto ca = static_cast<unsigned char>(lower(a[i]));
        const auto cb = static_cast<unsigned char>(lower(b[j]));
        if (ca != cb) return sign(ca < cb);
        if (tie == 0 && a[i] != b[j])
            tie = sign(static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]));
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return sign(i == a.size());
    return tie;
}

std::vector<StationRow> stationRows(const std::map<std::string, velGenericPoint>& points,
                                    char separator) {
    std::vector<std::string_view> parts;
    std::vector<Entry> entries;
    entries.reserve(points.size());
    for (const auto& [name, position] : points) {
        const size_t first = parts.size();
        splitLevels(name, separator, parts);
        entries.push_back({&name, first, parts.size() - first});
    }
    std::sort(entries.begin(), entries.end(), ByLevels{parts});
    std::vector<StationRow> rows;
    rows.reserve(entries.size() + entries.size() / 8);
    std::vector<std::string_view> open;  // the surveys the last row is in
    for (const Entry& e : entries) {
        const std::string_view* level = parts.data() + e.first;
        size_t same = 0;
        while (same < open.size() && same + 1 < e.count && open[same] == level[same]) ++same;
        open.resize(same);
        for (size_t d = same; d + 1 < e.count; ++d) {
            // The survey's full name is the station's name up to the end of this level.
            const size_t end =
                static_cast<size_t>(level[d].data() - e.name->data()) + level[d].size();
            rows.push_back(
                {static_cast<int>(d), true, std::string(level[d]), e.name->substr(0, end), 0});
            open.push_back(level[d]);
        }
        rows.push_back(
            {static_cast<int>(e.count - 1), false, std::string(level[e.count - 1]), *e.name, 0});
    }
    markEnds(rows);
    return rows;
}

std::vector<size_t> childRows(const std::vector<StationRow>& rows, size_t parent) {
    std::vector<size_t> out;
    const bool top = parent == kTopRows;
    if (!top && parent >= rows.size()) return out;
    const size_t stop = top ? rows.size() : rows[parent].end;
    for (size_t c = top ? 0 : parent + 1; c < stop; c = rows[c].end) out.push_back(c);
    return out;
}

uint64_t stationsDigest(const std::map<std::string, velGenericPoint>& points, char separator) {
    // FNV-1a, with a zero byte after each name so that names cannot run together.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
    mix(static_cast<unsigned char>(separator));
    for (const auto& [name, position] : points) {
        for (char c : name) mix(static_cast<unsigned char>(c));
        mix(0);
    }
    return h;
}

int treePaneWidth(int clientWidth, int sashWidth, int namesWidth) {
    const int base = clientWidth / 5 - sashWidth;
    return std::max(base, std::min(namesWidth, clientWidth * 2 / 5));
}
