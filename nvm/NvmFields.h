#pragma once
// Blank-separated fields of one NVM line. Blanks are spaces and tabs. A number is
// accepted only when its conversion takes the whole field: whole numbers with automatic
// base (0x hexadecimal, leading 0 octal, as strtoul reads them), others as the C
// library's float conversion reads them, finite only (nan, inf and values beyond the
// float range are refused: they would poison every sort key and projection).
#include <cmath>
#include <cstdint>
#include <string_view>

#include "model/OffNumbers.h"

class NvmFields {
public:
    explicit NvmFields(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    void skipBlanks() {
        while (p_ < end_ && isBlank(*p_)) ++p_;
    }
    bool onlyBlanks() {
        skipBlanks();
        return p_ == end_;
    }
    // The next field; empty at the end of the line.
    std::string_view field() {
        skipBlanks();
        const char* begin = p_;
        while (p_ < end_ && !isBlank(*p_)) ++p_;
        return std::string_view(begin, static_cast<size_t>(p_ - begin));
    }
    bool number(float& value) {
        skipBlanks();
        if (p_ == end_) return false;
        return take(off::parseFloat(p_, end_, value)) && std::isfinite(value);
    }
    // Values beyond 64 bits saturate, so they fail every range check after.
    bool whole(uint64_t& value) {
        skipBlanks();
        if (p_ == end_) return false;
        // Plain decimal of up to 19 digits, the common case, cannot overflow.
        const char* p = p_;
        uint64_t v = 0;
        if (*p >= '1' && *p <= '9') {
            while (p < end_ && static_cast<unsigned char>(*p - '0') < 10)
                v = v * 10 + static_cast<unsigned>(*p++ - '0');
            if (p - p_ <= 19) {
                value = v;
                return take(p);
            }
        }
        return take(off::parseUnsigned(p_, end_, value));
    }
    // A count line: the number at its start and what follows it, as strtoul would
    // split it (no number: value 0 and the whole line as the rest).
    static uint64_t leadingCount(std::string_view line, std::string_view& rest) {
        const char* begin = line.data();
        const char* end = begin + line.size();
        const char* p = begin;
        while (p < end && isBlank(*p)) ++p;
        uint64_t value = 0;
        const char* stop = off::parseUnsigned(p, end, value);
        if (!stop) stop = begin;
        rest = std::string_view(stop, static_cast<size_t>(end - stop));
        return stop == begin ? 0 : value;
    }
    static bool blankText(std::string_view text) {
        for (char c : text)
            if (!isBlank(c)) return false;
        return true;
    }

private:
    // Accepts a conversion that stopped at the end of its field; otherwise the field is
    // skipped and refused.
    bool take(const char* stop) {
        if (stop && (stop == end_ || isBlank(*stop))) {
            p_ = stop;
            return true;
        }
        field();
        return false;
    }

    const char* p_;
    const char* end_;
};
