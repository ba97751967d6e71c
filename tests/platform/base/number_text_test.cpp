/*
 * Tests the number-to-text formatters. fixedText rounds the exact binary value to a fixed count of
 * decimals, with ties going away from zero. It uses no grouping, writes no negative zero and
 * spells out non-finite values. realText keeps ".0" on whole numbers and switches to exponent form
 * at very large or very small magnitudes.
 */
#include "platform/base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(NumberText, FixedDecimalsRoundTheExactValueWithTiesAwayFromZero) {
    struct Case { double value; int decimals; const char* text; };
    // 0.125 is exactly representable, so it is a true tie. The double nearest 1.005 lies below it,
    // so it rounds down.
    const Case cases[] = {
        {0.125, 2, "0.13"},       // an exact tie goes up
        {1.005, 2, "1.00"},       // stored below the tie
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-0.001, 2, "0.00"},      // no "-0.00"
        {99.995, 2, "100.00"},    // stored above the tie, carries through
        {9.999, 2, "10.00"},
        {1234.5, 1, "1234.5"},    // never grouped
        {0.0, 1, "0.0"},
        {1e21, 2, "1000000000000000000000.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(base::fixedText(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value;
    // NaN and the infinities come out as words, not digits.
    EXPECT_EQ(base::fixedText(std::nan(""), 2), QStringLiteral("NaN"));
    EXPECT_EQ(base::fixedText(-std::numeric_limits<double>::infinity(), 2), QStringLiteral("-Infinity"));
}

TEST(NumberText, RealTextKeepsTheWholeNumbersPointZero) {
    struct Case { double value; const char* text; };
    // 1e21 and 1e-7 switch to exponent form, with "+" written for a positive exponent, while
    // 123456789.25 stays plain.
    const Case cases[] = {
        {12.0, "12.0"}, {12.5, "12.5"}, {0.1, "0.1"}, {-3.0, "-3.0"}, {0.0, "0.0"},
        {1e21, "1e+21"}, {1e-7, "1e-7"}, {123456789.25, "123456789.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(base::realText(c.value), QString::fromLatin1(c.text)) << c.value;
}
