// Numbers in the command lines the GUI runs read back as the very doubles they were, in
// the shortest fixed-point text that does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/CommandText.h"

namespace {

// Runs each value through exactNumber and parses the text back with strtod, so a value passes only
// if its text names exactly the same double; infinities are included as values whose text must
// also parse back.
TEST(CommandText, NumbersReadBackBitForBit) {
    const double values[] = {0.0,
                             -0.0,
                             0.1,
                             1.0 / 3,
                             -2.5,
                             1e-7,
                             5000000.75,
                             500000.123456789,
                             3.4028234663852886e38,
                             1e-300,
                             double(0.70710677f),
                             -4500000.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        const std::string text = exactNumber(v);
        const double back = std::strtod(text.c_str(), nullptr);
        // Compares the bit patterns rather than using ==, because 0.0 == -0.0 holds and would let
        // a lost sign through; -0.0 must come back negative.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
        EXPECT_EQ(text.find(' '), std::string::npos) << text;
    }
    // NaN never compares equal, even to itself, so it is checked apart and only has to read back
    // as some NaN.
    EXPECT_TRUE(std::isnan(std::strtod(exactNumber(std::nan("")).c_str(), nullptr)));
    // Short where a short text is exact.
    EXPECT_EQ(exactNumber(0.1), "0.1");
    EXPECT_EQ(exactNumber(5000000.75), "5000000.75");
    EXPECT_EQ(exactNumber(-3), "-3");
}

TEST(CommandText, MatrixAndPointLines) {
    const double rows[12] = {0, 0, 1, -4500000, 0, 1, 0, 0.25, -1, 0, 0, 5500000.125};
    EXPECT_EQ(matrixCommand(2, rows),
              "model 2 transform matrix x 0 0 1 -4500000 y 0 1 0 0.25 z -1 0 0 5500000.125\n");
    EXPECT_EQ(pointSetCommand(0, "st.1", 1.5, -0.001, 1e-5),
              "model 0 point st.1 set-to 1.5 -0.001 0.00001\n");
    EXPECT_EQ(pointDeleteCommand(7, "a"), "model 7 point a delete\n");
}

}  // namespace
