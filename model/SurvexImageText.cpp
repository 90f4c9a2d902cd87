// Items of the text forms: Survex 3D v0.01, Survex position lists, Compass plot files and
// CMAP data. Numbers are parsed with from_chars, so the program's locale never matters.
#include <string>

#include "model/SurvexImageParts.h"

namespace survex_detail {

namespace {

constexpr double kFeet = 0.3048;

bool isBlankByte(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next blank-separated word of the whole data (the v0.01 text form is free-form).
bool nextDataWord(SurvexImage* image, std::string_view& word) {
    const auto& d = image->data;
    size_t i = image->pos;
    while (i < d.size() && isBlankByte(d[i])) ++i;
    size_t start = i;
    while (i < d.size() && !isBlankByte(d[i])) ++i;
    image->pos = i;
    word = std::string_view(reinterpret_cast<const char*>(d.data()) + start, i - start);
    return !word.empty();
}

bool dataNumbers(SurvexImage* image, ImagePoint& point) {
    double v[3];
    for (double& x : v) {
        std::string_view w;
        if (!nextDataWord(image, w) || !parseNumber(w, x)) return false;
    }
    point = {v[0], v[1], v[2]};
    return true;
}

bool wordNumbers(std::string_view& text, double* out, int n) {
    for (int i = 0; i < n; ++i)
        if (!parseNumber(nextWord(text), out[i])) return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

int readTextItem(SurvexImage* image, ImagePoint& point) {
    std::string_view keyword;
    if (!nextDataWord(image, keyword)) return ImgStop;
    if (keyword.size() > 6) return failWith(image, ImgBadFormat);
    int code;
    if (keyword == "move") {
        code = ImgMove;
    } else if (keyword == "draw") {
        code = ImgLine;
    } else if (keyword == "cross") {
        code = ImgCross;
    } else if (keyword == "name") {
        std::string_view name;
        if (!nextDataWord(image, name)) return failWith(image, ImgBadFormat);
        if (name.front() == '\\') name.remove_prefix(1);
        image->label = std::string(name);
        code = ImgLabel;
    } else if (keyword == "line") {
        // A leg written whole: its start and its end.
        ImagePoint from, to;
        if (!dataNumbers(image, from)) return failWith(image, ImgBadFormat);
        size_t at = image->pos;
        if (!dataNumbers(image, to)) {
            image->pos = at;
            point = from;
            return ImgLine;
        }
        queue(image, ImgLine, to, {}, 0);
        point = from;
        return ImgMove;
    } else {
        return failWith(image, ImgBadFormat);
    }
    if (!dataNumbers(image, point)) return failWith(image, ImgBadFormat);
    return code;
}

int readPosListItem(SurvexImage* image, ImagePoint& point) {
    std::string_view line;
    while (nextLine(image, line)) {
        // "(east, north, up ) name"; the heading line and anything else is passed over.
        std::string_view rest = trimmed(line);
        if (rest.empty() || rest.front() != '(') continue;
        rest.remove_prefix(1);
        size_t close = rest.find(')');
        if (close == std::string_view::npos) continue;
        std::string_view numbers = rest.substr(0, close);
        double v[3];
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            size_t comma = i < 2 ? numbers.find(',') : numbers.size();
            if (comma == std::string_view::npos) ok = false;
            else ok = parseNumber(trimmed(numbers.substr(0, comma)), v[i]);
            if (ok && i < 2) numbers.remove_prefix(comma + 1);
        }
        if (!ok) continue;
        std::string_view name = trimmed(rest.substr(close + 1));
        if (name.empty()) continue;
        image->label = std::string(name);
        point = {v[0], v[1], v[2]};
        return ImgLabel;
    }
    return ImgStop;
}

namespace {

// A shot's leg flags: its "F" word after the station (L: left out of the length, a
// duplicate; P: left out of plots, which is how surface legs are exported; S: a splay),
// and a lower-case "d", a surface shot.
int compassShotFlags(char kind, std::string_view rest) {
    int flags = kind == 'd' ? kLegSurface : 0;
    for (std::string_view w; !(w = nextWord(rest)).empty();) {
        if (w.front() != 'F') continue;
        for (char c : w.substr(1)) {
            if (c == 'L') flags |= kLegDuplicate;
            if (c == 'P') flags |= kLegSurface;
            if (c == 'S') flags |= kLegSplay;
        }
    }
    return flags;
}

}  // namespace

int readCompassItem(SurvexImage* image, ImagePoint& point) {
    std::string_view line;
    while (nextLine(image, line)) {
        if (line.empty()) continue;
        char kind = line.front();
        if (kind == '\x1a') return ImgStop;  // end-of-file mark
        std::string_view rest = line.substr(1);
        if (kind == 'N') {
            image->survey = std::string(nextWord(rest));
            continue;
        }
        if (kind != 'M' && kind != 'D' && kind != 'd') continue;
        // North, east, up in feet, then the station as "S<name>".
        double v[3];
        if (!wordNumbers(rest, v, 3)) return failWith(image, ImgBadFormat);
        std::string_view station = nextWord(rest);
        if (station.size() < 2 || station.front() != 'S') return failWith(image, ImgBadFormat);
        station.remove_prefix(1);
        std::string name = image->survey.empty() ? std::string(station)
                                                 : image->survey + " " + std::string(station);
        point = {v[1] * kFeet, v[0] * kFeet, v[2] * kFeet};
        queue(image, ImgLabel, point, name, 0);
        if (kind == 'M') return ImgMove;
        image->flags = compassShotFlags(kind, rest);
        return ImgLine;
    }
    return ImgStop;
}

namespace {

int cmapStation(SurvexImage* image, std::string_view line, ImagePoint& point) {
    // "NAME east north vert ...", feet; lines starting with a blank are remarks.
    std::string_view rest = line;
    std::string_view name = nextWord(rest);
    double v[3];
    if (!wordNumbers(rest, v, 3)) return ImgStop;
    image->label = std::string(name);
    point = {v[0] * kFeet, v[1] * kFeet, v[2] * kFeet};
    return ImgLabel;
}

int cmapShot(SurvexImage* image, std::string_view line, ImagePoint& point) {
    // "[FROM] TO [type] dx dy dz east north vert", feet.
    std::vector<std::string_view> words;
    for (std::string_view rest = line, w; !(w = nextWord(rest)).empty();) words.push_back(w);
    bool hasFrom = !isSpace(line.front());
    size_t names = hasFrom ? 2 : 1;
    if (words.size() < names + 6) return ImgStop;
    double v[6];
    for (int i = 0; i < 6; ++i)
        if (!parseNumber(words[words.size() - 6 + i], v[i])) return ImgStop;
    std::string from = hasFrom ? std::string(words[0]) : std::string();
    std::string to(words[names - 1]);
    ImagePoint at{v[3] * kFeet, v[4] * kFeet, v[5] * kFeet};
    image->cmapStations[to] = at;
    point = at;
    queue(image, ImgLabel, at, to, 0);
    int code = ImgMove;
    if (!from.empty() && from != to) {
        if (from == image->lastStation) {
            code = ImgLine;
        } else if (auto seen = image->cmapStations.find(from); seen != image->cmapStations.end()) {
            // A shot from an earlier station: move back to it, then draw.
            queue(image, ImgLine, at, {}, 0);
            std::swap(image->pending.front(), image->pending.back());
            point = seen->second;
        }
    }
    image->lastStation = to;
    return code;
}

}  // namespace

int readCmapItem(SurvexImage* image, ImagePoint& point) {
    std::string_view line;
    while (nextLine(image, line)) {
        if (line.empty() || (image->version == kImgVersionCmapStations && isSpace(line.front())))
            continue;
        int code = image->version == kImgVersionCmapStations ? cmapStation(image, line, point)
                                                             : cmapShot(image, line, point);
        if (code != ImgStop) return code;
    }
    return ImgStop;
}

}  // namespace survex_detail
