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

// A name split into its levels (in the shared array of parts) and its sort key (in the
// shared key buffer).
struct Entry {
    const std::string* name;
    size_t first, count;
    size_t keyAt, keyLength;
};

// Appends the key of one level. Keys compare byte by byte as the listing orders names:
// per level a byte for a survey (1) or a station (2), the level's natural form (letters
// in lower case, a run of digits as '0', its length in four bytes and its digits
// without leading zeros; bytes up to 2 escaped by a 2), a zero, and then what breaks a
// tie between levels that differ only in case or leading zeros (the bytes as written,
// and fewer zeros as more).
void appendLevelKey(std::string& key, std::string& tie, std::string_view level, bool station) {
    key.push_back(station ? '\x02' : '\x01');
    tie.clear();
    for (size_t i = 0; i < level.size();) {
        if (isDigit(level[i])) {
            size_t zeros;
            const std::string_view digits = digitRun(level, i, zeros);
            const auto n = static_cast<uint32_t>(digits.size());
            key.push_back('0');
            for (int shift = 24; shift >= 0; shift -= 8)
                key.push_back(static_cast<char>((n >> shift) & 0xff));
            key.append(digits);
            const auto fewer = static_cast<uint16_t>(0xffff - std::min<size_t>(zeros, 0xffff));
            tie.push_back(static_cast<char>(fewer >> 8));
            tie.push_back(static_cast<char>(fewer & 0xff));
            continue;
        }
        const char c = lower(level[i]);
        if (static_cast<unsigned char>(c) <= 2) key.push_back('\x02');
        key.push_back(c);
        tie.push_back(level[i++]);
    }
    key.push_back('\0');
    key.append(tie);
}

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
    std::string keys, tie;
    entries.reserve(points.size());
    // Room for the worst case reserved at once: growing by copies would touch fresh
    // pages again and again, and untouched room costs nothing.
    size_t bytes = 0;
    for (const auto& [name, position] : points) bytes += name.size();
    parts.reserve(bytes + points.size());
    keys.reserve(8 * bytes + 4 * points.size());
    for (const auto& [name, position] : points) {
        const size_t first = parts.size(), keyAt = keys.size();
        splitLevels(name, separator, parts);
        for (size_t k = first; k < parts.size(); ++k)
            appendLevelKey(keys, tie, parts[k], k + 1 == parts.size());
        entries.push_back({&name, first, parts.size() - first, keyAt, keys.size() - keyAt});
    }
    std::sort(entries.begin(), entries.end(), [&keys](const Entry& a, const Entry& b) {
        const std::string_view all(keys);
        return all.substr(a.keyAt, a.keyLength) < all.substr(b.keyAt, b.keyLength);
    });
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
