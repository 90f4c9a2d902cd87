/*
 * Gives the value of a decimal number that is too large or too small for a float by estimating its
 * decimal exponent from the digits and any written exponent. A positive estimate gives signed
 * infinity, otherwise the result is signed zero.
 */
#include "model/OffNumbers.h"

#include <limits>

namespace off {

float outOfRangeFloat(const char* begin, const char* end, bool negative) {
    const float huge = std::numeric_limits<float>::infinity();
    const float zero = 0.0f;
    // Decimal exponent of the leading non-zero digit, plus the written exponent.
    long long magnitude = 0;
    bool seenPoint = false, seenDigit = false;
    const char* p = begin;
    for (; p < end && *p != 'e' && *p != 'E' && *p != 'p' && *p != 'P'; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenDigit && *p == '0') {
            if (seenPoint) --magnitude;
        } else {
            if (!seenDigit && seenPoint) --magnitude;
            if (!seenDigit) seenDigit = true;
            // Counts the leading digit's place: "123" gives 3 and "0.001" gives -3, so "1e40" ends
            // at 41 (infinity) and "1e-50" at -49 (zero).
            if (seenDigit && !seenPoint) ++magnitude;
        }
    }
    if (p < end) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
        long long exponent = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            // The exponent stops growing past a billion, so a long run of digits cannot overflow
            // it.
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        }
        magnitude += negativeExponent ? -exponent : exponent;
    }
    const float value = magnitude > 0 ? huge : zero;
    return negative ? -value : value;
}

}  // namespace off
