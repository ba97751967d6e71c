/*
 * Tests the parsers for numbers typed by a user. readReal accepts trimmed decimal text with a
 * point, a leading point or an exponent. It refuses non-finite, overflowing, grouped,
 * comma-decimal or prefixed text. readWholeNumber takes an optional sign and digits that fit in
 * qint64, and nothing with a point or exponent.
 */
#include "platform/base/number_input.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

TEST(NumberInput, RealsAreReadWithThePointAndAreAlwaysFinite) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"12.5", 12.5}, {" 8 ", 8.0},     {"\t-5\n", -5.0}, {".5", 0.5},  {"12.", 12.0},
                 {"1e3", 1000.0}, {"0", 0.0},      {"", {}},         {"  ", {}},   {"abc", {}},
                 {"nan", {}},     {"NaN", {}},     {"inf", {}},      {"-inf", {}}, {"Infinity", {}},
                 {"1e999", {}},   {"-1e999", {}},  {"1,000", {}},    {"12,5", {}}, {"4 5", {}},
                 {"0x10", {}},    {"$12", {}}};
    // The user's locale does not change the reading.
    const QLocale before;
    // German writes the decimal separator as a comma, so a locale-following reader would take
    // "12,5" and refuse "12.5"; the cases expect the opposite.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const auto& c : cases) EXPECT_EQ(base::readReal(QString::fromUtf8(c.text)), c.value) << c.text;
    // The old default is restored so later tests run in the original locale.
    QLocale::setDefault(before);
}

TEST(NumberInput, WholeNumbers) {
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {{"8", 8},        {" 8 ", 8},  {"-2", -2},       {"+4", 4},  {"8.5", {}},
                 {"8.0", {}},     {"four", {}}, {"", {}},        {"1e3", {}}, {"1,000", {}},
                 {"9223372036854775807", std::numeric_limits<qint64>::max()}, {"9223372036854775808", {}}};
    // "8.0" is refused even though its value is whole. qint64's maximum parses, while one more
    // overflows to nullopt.
    for (const auto& c : cases) EXPECT_EQ(base::readWholeNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}
