// The OFF reader's field parsers read numbers as the C library does (strtof, and strtoul
// with automatic base), but stop at the end of their line and ignore the locale.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/OffNumbers.h"

namespace {

// Each input goes through std::strtof and off::parseFloat; the parser must consume exactly as many
// characters as strtof did and give the same value, so hex floats, infinities, NaN, overflow and
// trailing junk all follow the C library.
TEST(OffNumbers, FloatsMatchTheCLibrary) {
    // Partial numbers matter most: for "1e" and "1e+" strtof stops after the "1", and for "0x" or
    // "0xg" after the "0", so the parser must back off to the same place.
    const char* inputs[] = {
        "1",
        "-2.5",
        "+3.25",
        "  \t.5",
        "1e3",
        "1E-3x",
        "-0",
        "0x1p3",
        "0x1.8p1",
        "-0x10",
        "0x",
        "0xg",
        "1e",
        "1e+",
        "inf",
        "-infinity",
        "nan",
        "1e50",
        "-1e50",
        "1e-50",
        "1e-40",
        "12.5.5",
        "7-8",
        "",
        " ",
        "-",
        "+-1",
        "x1",
        "0.000000000000000000000000000000000000000000000000001",
        "3.4028236e38",
        "123456789012345678901234567890",
        ".",
        "-.e1",
        "5,5",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(std::string("'") + input + "'");
        char* libEnd = nullptr;
        const float expected = std::strtof(input, &libEnd);
        // The count strtof consumed; zero means it found no number, since it then sets the end
        // back to the start.
        const size_t expectedLength = static_cast<size_t>(libEnd - input);
        // A value no input yields, so a parser that reports success without writing its result
        // shows up as a mismatch.
        float value = -123.0f;
        const char* end = input + std::strlen(input);
        const char* next = off::parseFloat(input, end, value);
        if (expectedLength == 0) {
            EXPECT_EQ(next, nullptr);
            continue;
        }
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(static_cast<size_t>(next - input), expectedLength);
        // NaN never equals itself, so only its kind is compared.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value));
        } else {
            EXPECT_EQ(value, expected);
            // EXPECT_EQ treats -0 and 0 as equal; this sign check is what tells "-0" apart.
            EXPECT_EQ(std::signbit(value), std::signbit(expected));
        }
    }
}

TEST(OffNumbers, UnsignedMatchesStrtoulWithAutomaticBase) {
    const char* inputs[] = {
        "0",
        "42",
        " 255 ",
        "0x1F",
        "0X1f",
        "010",
        "09",
        "0x",
        "0xg",
        "-1",
        "+7",
        "- 7",
        "abc",
        "",
        "18446744073709551615",
        "18446744073709551616",
        "99999999999999999999999",
        "-18446744073709551616",
        "3.5",
        "0777777777777777777777777",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(std::string("'") + input + "'");
        char* libEnd = nullptr;
        errno = 0;
        // Base 0 picks hex after 0x, octal after a leading 0 and decimal otherwise: "09" yields 0
        // with length 1, "-1" wraps to ULONG_MAX, and "-18446744073709551616" overflows to
        // ULONG_MAX, all of which parseUnsigned must match.
        const unsigned long expected = std::strtoul(input, &libEnd, 0);
        const size_t expectedLength = static_cast<size_t>(libEnd - input);
        uint64_t value = 12345;
        const char* next = off::parseUnsigned(input, input + std::strlen(input), value);
        if (expectedLength == 0) {
            EXPECT_EQ(next, nullptr);
            continue;
        }
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(static_cast<size_t>(next - input), expectedLength);
        EXPECT_EQ(value, expected);
    }
}

// A field never reaches past the end it is given, even when the bytes after it would
// continue the number.
TEST(OffNumbers, FieldsStopAtTheLineEnd) {
    const char text[] = "12 34";
    float f = 0;
    uint64_t u = 0;
    // Only "1" lies within the range, though "2" follows it in memory.
    EXPECT_EQ(off::parseFloat(text, text + 1, f), text + 1);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(off::parseUnsigned(text, text + 1, u), text + 1);
    EXPECT_EQ(u, 1u);
    // The range holds just the space between the numbers, so neither parser finds a field.
    EXPECT_EQ(off::parseFloat(text + 2, text + 3, f), nullptr);
    EXPECT_EQ(off::parseUnsigned(text + 2, text + 3, u), nullptr);
    const char hex[] = "0x12";
    EXPECT_EQ(off::parseUnsigned(hex, hex + 2, u), hex + 1);  // "0x" then the line ends
    EXPECT_EQ(u, 0u);
}

}  // namespace
