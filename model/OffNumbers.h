#pragma once
// Field parsers of the OFF reader. Each reads one number that starts at `p` (after
// blanks) and ends before `end`, never looking past `end`, and returns the position
// after the number, or nullptr when no number starts there. Independent of the locale.
#include <charconv>
#include <cstdint>
#include <limits>

namespace off {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

inline int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'z') return lower - 'a' + 10;
    return 99;
}

// Value of a decimal float that from_chars found out of range: infinity for too large a
// magnitude, zero for too small.
float outOfRangeFloat(const char* begin, const char* end, bool negative);

// A decimal or "0x" hexadecimal float with optional sign, as the C library reads it;
// T is float, or double where a coordinate must keep more digits than a float holds.
template <typename T>
inline const char* parseNumber(const char* p, const char* end, T& value) {
    p = skipBlanks(p, end);
    bool negative = false;
    const char* digits = p;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        digits = p + 1;
    }
    auto format = std::chars_format::general;
    if (end - digits > 2 && digits[0] == '0' && (digits[1] | 0x20) == 'x' &&
        (digitValue(digits[2]) < 16 || digits[2] == '.')) {
        format = std::chars_format::hex;
        digits += 2;
    }
    if (digits < end && (*digits == '+' || *digits == '-')) return nullptr;
    T parsed = 0;
    auto [next, error] = std::from_chars(digits, end, parsed, format);
    if (error == std::errc::invalid_argument) {
        // "0x" without hexadecimal digits after it reads as the number 0.
        if (format == std::chars_format::hex) {
            value = negative ? T(-0.0) : T(0.0);
            return digits - 1;
        }
        return nullptr;
    }
    if (error == std::errc::result_out_of_range) {
        value = outOfRangeFloat(digits, next, negative);
        return next;
    }
    value = negative ? -parsed : parsed;
    return next;
}

inline const char* parseFloat(const char* p, const char* end, float& value) {
    return parseNumber(p, end, value);
}

// An unsigned integer with automatic base (decimal, "0x" hexadecimal, leading-zero
// octal) and optional sign, wrapping and saturating as the C library's strtoul does.
inline const char* parseUnsigned(const char* p, const char* end, uint64_t& value) {
    p = skipBlanks(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || *p < '0' || *p > '9') return nullptr;
    unsigned base = 10;
    if (*p == '0') {
        base = 8;
        if (end - p > 2 && (p[1] | 0x20) == 'x' && digitValue(p[2]) < 16) {
            base = 16;
            p += 2;
        }
    }
    uint64_t result = 0;
    bool overflow = false;
    for (; p < end; ++p) {
        const int d = digitValue(*p);
        if (d >= static_cast<int>(base)) break;
        overflow |= __builtin_mul_overflow(result, uint64_t{base}, &result);
        overflow |= __builtin_add_overflow(result, static_cast<uint64_t>(d), &result);
    }
    if (overflow) {
        value = std::numeric_limits<uint64_t>::max();
    } else {
        value = negative ? uint64_t{0} - result : result;
    }
    return p;
}

}  // namespace off
