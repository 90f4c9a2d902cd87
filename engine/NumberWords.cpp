/*
 * Checks a parsed line's number words before it runs. Every matched token whose id is a number
 * word must parse wholly as a finite, float-sized number; only then is the range table walked, a
 * row applying when its context tokens were matched too. The first failure is logged as an error,
 * the same text is printed on the line, and false is returned.
 */
#include "engine/NumberWords.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "cli/TokenIds.h"
#include "cli/velCliThread.h"
#include "engine/MessageLog.h"
#include "engine/TokenReaders.h"

namespace {

// Word arguments that carry numbers. The others are names (files, keymaps, points,
// cameras) or key codes, which may be a single character.
constexpr uint16_t kNumberWords[] = {
    tok::X,          tok::Y,          tok::Z,           tok::Yaw,        tok::Pitch,
    tok::Step,       tok::DragFactor, tok::RasterValue, tok::Amount,     tok::Offset,
    tok::FogLevel,   tok::Angle,      tok::ScaleFactor, tok::TranslateX, tok::TranslateY,
    tok::TranslateZ, tok::PointX,     tok::PointY,      tok::PointZ,     tok::DepthTolerance,
    tok::MaxDepth,   tok::MinDepth,   tok::MinDot,      tok::MaxDot,
};

bool isNumberWord(unsigned id) {
    // The matrix entries fill one block of token ids, so one range test covers them all.
    if (id >= tok::MatrixFirst && id <= tok::MatrixLast) return true;
    for (uint16_t n : kNumberWords)
        if (n == id) return true;
    return false;
}

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// A range applies when `context` (and `also`, unless 0) was matched and `value` was
// given as a word. `name` is the setting as the user knows it, `rule` the range in words.
struct NumberRange {
    // An `also` of 0 means only `context` must be matched; `value` is the token whose word holds
    // the number.
    uint16_t context, also, value;
    double low, high;
    bool lowIncluded;
    const char* name;
    const char* rule;
};

constexpr NumberRange kRanges[] = {
    {tok::Reprojection, 0, tok::DepthTolerance, 0, kNoLimit, true, "depth-tolerance", "at least 0"},
    {tok::Reprojection, 0, tok::MaxDepth, 0, kNoLimit, true, "max-depth", "at least 0"},
    {tok::Reprojection, 0, tok::MinDepth, 0, kNoLimit, true, "min-depth", "at least 0"},
    {tok::Reprojection, 0, tok::MinDot, -1, 1, true, "dot-range", "within -1 to 1"},
    {tok::Reprojection, 0, tok::MaxDot, -1, 1, true, "dot-range", "within -1 to 1"},
    {tok::View, tok::RasterSize, tok::RasterValue, 0, kNoLimit, false, "raster-size", "above 0"},
    {tok::View, tok::RasterRange, tok::RasterValue, 0, kNoLimit, false, "raster-range", "above 0"},
    {tok::View, tok::Zoom, tok::Amount, 0, kNoLimit, false, "zoom", "above 0"},
    {tok::View, tok::Clip, tok::Amount, 0, kNoLimit, false, "clip", "above 0"},
    {tok::Transform, 0, tok::ScaleFactor, 0, kNoLimit, false, "scale", "above 0"},
};

bool inRange(const NumberRange& r, double v) {
    // With high at infinity, only the low end can refuse a value: zoom 0 fails, since 0 > 0 is
    // false, while depth-tolerance 0 passes under the included bound.
    return (r.lowIncluded ? v >= r.low : v > r.low) && v <= r.high;
}

bool rangesHold(velCliThread& line) {
    for (const NumberRange& r : kRanges) {
        const char* word = tokenTextOr(line, r.value, nullptr);
        // A row is skipped when its value word was not given or its commands were not matched, so
        // one token can carry different ranges, as Amount does for zoom and clip.
        if (!word || !hasToken(line, r.context) || (r.also && !hasToken(line, r.also))) continue;
        double v = 0;
        if (parseNumberWord(word, v) && inRange(r, v)) continue;
        logError("%s must be %s, not %s", r.name, r.rule, word);
        line.print("%s\r\n", lastError());
        return false;
    }
    return true;
}

}  // namespace

bool parseNumberWord(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    // "12abc" stops short of the end and "" consumes nothing, so both fail; "1e39" is finite as a
    // double but beyond a float, so it fails too.
    return end != text && *end == '\0' && std::isfinite(value) &&
           std::fabs(value) <= double(std::numeric_limits<float>::max());
}

bool numberWordsAcceptable(velCliThread& line) {
    for (unsigned i = 0; i < line.tokenCount && i < kMaxMatchedTokens; ++i) {
        const MatchedToken& t = line.tokens[i];
        double v = 0;
        // Tokens without word text, and words whose ids carry no number, are passed over.
        if (!t.value.text || !isNumberWord(t.id) || parseNumberWord(t.value.text, v)) continue;
        logError("Not a number: '%s'", t.value.text);
        line.print("%s\r\n", lastError());
        return false;
    }
    return rangesHold(line);
}
