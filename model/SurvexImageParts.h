#pragma once
// Pieces shared by the format readers behind openImage / readItem (not for other users).
#include <charconv>
#include <cstring>
#include <string_view>

#include "model/SurvexImage.h"

namespace survex_detail {

inline int failWith(SurvexImage* image, int code) {
    image->errorCode = code;
    return ImgBad;
}

// Queues an item that follows the one being returned.
inline void queue(SurvexImage* image, int code, ImagePoint point, std::string_view label,
                  int flags) {
    image->pending.push_back({code, point, std::string(label), flags});
}

// Next line of the data without its line end ("\n" or "\r\n"); false at the end.
inline bool nextLine(SurvexImage* image, std::string_view& line) {
    if (image->pos >= image->data.size()) return false;
    const char* start = reinterpret_cast<const char*>(image->data.data()) + image->pos;
    size_t left = image->data.size() - image->pos;
    const void* nl = std::memchr(start, '\n', left);
    size_t len = nl ? static_cast<const char*>(nl) - start : left;
    image->pos += nl ? len + 1 : len;
    line = std::string_view(start, len);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

inline bool isSpace(char c) { return c == ' ' || c == '\t'; }

inline std::string_view nextWord(std::string_view& text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    std::string_view w = text.substr(start, i - start);
    text.remove_prefix(i);
    return w;
}

// A whole word as a number, in the neutral numeric format whatever the locale.
inline bool parseNumber(std::string_view word, double& value) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty()) return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

int readTextItem(SurvexImage* image, ImagePoint& point);
int readV1Item(SurvexImage* image, ImagePoint& point);
int readV2Item(SurvexImage* image, ImagePoint& point);
int readV3to7Item(SurvexImage* image, ImagePoint& point);
int readV8Item(SurvexImage* image, ImagePoint& point);
int readPosListItem(SurvexImage* image, ImagePoint& point);
int readCompassItem(SurvexImage* image, ImagePoint& point);
int readCmapItem(SurvexImage* image, ImagePoint& point);

}  // namespace survex_detail
