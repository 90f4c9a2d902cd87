// Opening a centre-line file: recognising its format from its first bytes, reading the
// header, and handing each readItem call to the reader of that format.
#include "model/SurvexImage.h"

#include <new>
#include <string_view>

#include "model/SurvexImageParts.h"

using namespace survex_detail;

namespace {

constexpr std::string_view kFileId = "Survex 3D Image File";
constexpr std::string_view kExtended = " (extended)";
constexpr std::string_view kCmapBanner = "  Cave Survey Data Processed by CMAP ";

// Reads the whole file into data in 64 KiB chunks; end of file stops the loop and only a stream
// error fails. Growing data may throw bad_alloc, which openImage catches.
bool slurp(SurvexImage* image) {
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, image->file)) > 0)
        image->data.insert(image->data.end(), buffer, buffer + got);
    return !std::ferror(image->file);
}

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of the counted year; for January, doy is (153 * 10 + 2) / 5 = 306.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool isLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Year 0 to 9999, a day of the month, 00:00:00 to 23:59:60. Fields outside these are
// forged or broken, and their arithmetic would overflow: such a text is not a date.
bool dateInRange(const int v[6]) {
    // The table allows 29 for February and the next line rejects it in non-leap years such as
    // 1900, divisible by 100 but not 400; a second of 60 is accepted.
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (v[0] < 0 || v[0] > 9999 || v[1] < 1 || v[1] > 12 || v[2] < 1) return false;
    if (v[2] > kMonthDays[v[1] - 1] || (v[1] == 2 && v[2] == 29 && !isLeapYear(v[0]))) return false;
    return v[3] >= 0 && v[3] <= 23 && v[4] >= 0 && v[4] <= 59 && v[5] >= 0 && v[5] <= 60;
}

// "@seconds", or "[weekday,]year.month.day hh:mm:ss zone" (the zone is not applied).
void parseDate(SurvexImage* image, std::string_view text) {
    // dateText keeps the text after '@'; if the number does not parse, dateSeconds keeps its
    // previous value, -1 on a fresh image.
    if (!text.empty() && text.front() == '@') {
        text.remove_prefix(1);
        int64_t s;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), s);
        if (ec == std::errc()) image->dateSeconds = s;
        image->dateText = std::string(text);
        return;
    }
    image->dateText = std::string(text);
    // A weekday up to a comma is dropped; six integers must follow, each of the first five
    // followed by one character taken as separator unchecked, and anything after the sixth, such
    // as the zone, is ignored.
    if (size_t comma = text.find(','); comma != std::string_view::npos)
        text.remove_prefix(comma + 1);
    int v[6] = {0, 0, 0, 0, 0, 0};
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 6; ++i) {
        auto [next, ec] = std::from_chars(p, end, v[i]);
        if (ec != std::errc()) return;
        p = next;
        if (i < 5) {
            if (p == end) return;
            ++p;  // the separator: '.', ' ' or ':'
        }
    }
    // Out of range, dateSeconds stays unset while dateText still keeps the line.
    if (!dateInRange(v)) return;
    // Days since 1970 times 86400 plus the time of day: 01:02:03 adds 3723 seconds.
    image->dateSeconds = daysFromCivil(v[0], unsigned(v[1]), unsigned(v[2])) * 86400 + v[3] * 3600 +
                         v[4] * 60 + v[5];
}

void setTitle(SurvexImage* image, std::string_view title) {
    // Removing the suffix sets extended; a version 8 flag byte can set it as well.
    if (title.size() >= kExtended.size() && title.ends_with(kExtended)) {
        title.remove_suffix(kExtended.size());
        image->extended = true;
    }
    image->title = std::string(title);
}

std::string baseName(const char* name) {
    std::string_view n(name ? name : "");
    // Keeps what follows the last slash or backslash and cuts at the last dot unless that dot
    // comes first: "dir/cave.3d" gives "cave", ".plt" stays whole.
    if (size_t cut = n.find_last_of("\\/"); cut != std::string_view::npos) n.remove_prefix(cut + 1);
    if (size_t dot = n.rfind('.'); dot != std::string_view::npos && dot > 0) n = n.substr(0, dot);
    return std::string(n);
}

int readSurvexHeader(SurvexImage* image) {
    std::string_view line;
    nextLine(image, line);  // the file id, checked by the caller
    if (!nextLine(image, line)) return ImgBadFormat;
    if (line == "v0.01") {
        image->version = 0;
    } else if (line == "Bv0.01" || line == "bv0.01") {
        image->version = 1;
    } else if (line.size() >= 2 && line[0] == 'v' && line[1] >= '0' && line[1] <= '9') {
        int v = 0;
        auto [end, ec] = std::from_chars(line.data() + 1, line.data() + line.size(), v);
        // A number too large for int is reported as too new, not as malformed; trailing text or a
        // value below 2 is malformed.
        if (ec == std::errc::result_out_of_range) return ImgTooNew;
        if (ec != std::errc() || end != line.data() + line.size() || v < 2) return ImgBadFormat;
        if (v > 8) return ImgTooNew;
        image->version = v;
    } else {
        return ImgBadFormat;
    }
    if (!nextLine(image, line)) return ImgBadFormat;
    if (image->version >= 8) {
        // Title, coordinate system and (from Survex 1.4.10 on) the station name separator,
        // separated by zero bytes; later items are ignored.
        size_t zero = line.find('\0');
        // Without a zero byte the whole line is the title; without a second one the coordinate
        // system runs to the line's end and the separator stays '.'.
        setTitle(image, line.substr(0, zero));
        if (zero != std::string_view::npos) {
            std::string_view rest = line.substr(zero + 1);
            zero = rest.find('\0');
            image->coordinateSystem = std::string(rest.substr(0, zero));
            rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
            if (!rest.empty() && rest[0] != '\0') image->separator = rest[0];
        }
    } else {
        setTitle(image, line);
    }
    if (!nextLine(image, line)) return ImgBadFormat;
    parseDate(image, line);
    if (image->version >= 8) {
        // Version 8 has one flag byte after the date line, whose top bit marks an extended
        // elevation; data that ends before it is malformed.
        if (image->pos >= image->data.size()) return ImgBadFormat;
        if (image->data[image->pos++] & 0x80) image->extended = true;
    }
    return 0;
}

int readCmapHeader(SurvexImage* image, const char* name) {
    std::string_view line;
    nextLine(image, line);
    // With the banner the file's base name becomes the title; otherwise leading blanks are trimmed
    // first.
    if (line.starts_with(kCmapBanner)) {
        image->title = baseName(name);
    } else {
        std::string_view t = line.substr(line.find_first_not_of(' ') == std::string_view::npos
                                             ? line.size()
                                             : line.find_first_not_of(' '));
        // The title is followed by the date after a run of blanks.
        image->title = std::string(t.substr(0, t.find("  ")));
    }
    // The second character of the second line picks stations or shots; the third line must begin
    // with " -".
    if (!nextLine(image, line) || line.size() < 2 || line[0] != ' ') return ImgBadFormat;
    if (line[1] == 'S') image->version = kImgVersionCmapStations;
    else if (line[1] == 'O') image->version = kImgVersionCmapShots;
    else return ImgBadFormat;
    if (!nextLine(image, line) || !line.starts_with(" -")) return ImgBadFormat;
    return 0;
}

int recognise(SurvexImage* image, const char* name) {
    const auto& d = image->data;
    std::string_view head(reinterpret_cast<const char*>(d.data()), d.size());
    // The id must be followed by a newline or CRLF; otherwise the data starts "Su" and matches
    // none of the later tests, so it is malformed.
    if (head.starts_with(kFileId) && head.size() > kFileId.size() &&
        (head[kFileId.size()] == '\n' || head.substr(kFileId.size()).starts_with("\r\n")))
        return readSurvexHeader(image);
    if (head.starts_with("(")) {
        // Position lists and Compass files read no header here; the Compass title stays empty.
        image->version = kImgVersionPosList;
        image->title = baseName(name);
        return 0;
    }
    if (head.size() >= 2 && head[1] == ' ' &&
        (head[0] == 'Z' || head[0] == 'S' || head[0] == 'N' || head[0] == 'F')) {
        image->version = kImgVersionCompass;
        return 0;
    }
    if (head.starts_with("  ")) return readCmapHeader(image, name);
    return ImgBadFormat;
}

int dispatch(SurvexImage* image, ImagePoint& point) {
    // Versions 3 to 7 share the default reader; the form codes set by recognise pick the others.
    switch (image->version) {
    case 0: return readTextItem(image, point);
    case 1: return readV1Item(image, point);
    case 2: return readV2Item(image, point);
    case 8: return readV8Item(image, point);
    case kImgVersionPosList: return readPosListItem(image, point);
    case kImgVersionCompass: return readCompassItem(image, point);
    case kImgVersionCmapStations:
    case kImgVersionCmapShots: return readCmapItem(image, point);
    default: return readV3to7Item(image, point);
    }
}

}  // namespace

SurvexImage* openImage(FILE* file, ImageCloser closeFunction, const char* name, int* errorCode) {
    // Every failure closes the file when closeFunction is given, even before an image exists, so
    // the caller must not close it after a nullptr return; on success closeImage closes it.
    auto fail = [&](SurvexImage* image, int code) -> SurvexImage* {
        if (errorCode) *errorCode = code;
        delete image;
        if (file && closeFunction) closeFunction(file);
        return nullptr;
    };
    if (!file) return fail(nullptr, ImgFileNotFound);
    SurvexImage* image = new (std::nothrow) SurvexImage;
    if (!image) return fail(nullptr, ImgOutOfMemory);
    image->file = file;
    image->closeFunction = closeFunction;
    image->displayName = name ? name : "";
    try {
        if (!slurp(image)) return fail(image, ImgReadError);
    } catch (const std::bad_alloc&) {
        return fail(image, ImgOutOfMemory);
    }
    if (int code = recognise(image, name); code != 0) return fail(image, code);
    // errorCode is written only when given, and zeroed only on success.
    if (errorCode) *errorCode = 0;
    return image;
}

int readItem(SurvexImage* image, ImagePoint* position) {
    ImagePoint point = image->current;
    int code;
    // Extra items that one record of the file produced are handed out one per call before the
    // format reader runs again; the swap moves each label in without a copy.
    if (image->pendingNext < image->pending.size()) {
        SurvexImage::Pending& next = image->pending[image->pendingNext++];
        code = next.code;
        point = next.point;
        image->label.swap(next.label);
        image->flags = next.flags;
    } else {
        image->pending.clear();
        image->pendingNext = 0;
        // Once errorCode is set every later call returns ImgBad, and after ImgStop every call
        // returns ImgStop without reading.
        if (image->errorCode) {
            code = ImgBad;
        } else if (image->ended) {
            code = ImgStop;
        } else {
            // flags is cleared before each read, so an item that gives no flags reports 0.
            image->flags = 0;
            code = dispatch(image, point);
            if (code == ImgStop) image->ended = true;
        }
    }
    // point starts as current, so a reader that sets no position reports the current one; only
    // moves and lines advance current.
    if (code == ImgMove || code == ImgLine) image->current = point;
    if (position) *position = point;
    return code;
}

void closeImage(SurvexImage* image) {
    // A null image is accepted and ignored.
    if (!image) return;
    if (image->file && image->closeFunction) image->closeFunction(image->file);
    delete image;
}
