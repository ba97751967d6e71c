// Shillings as whole cents: the tax rounding, the texts and the readers.
#include "core/models/money.h"
#include "platform/base/app_exception.h"

#include <QJsonObject>

#include <gtest/gtest.h>

// Amounts are in cents, so 2500'00 is 250000 cents. The tax is 16% of the cents, rounded once:
// 1'56 gives 156 × 0.16 = 24.96, which rounds to 25, and -3'13 mirrors 3'13 to -50.
TEST(Money, TaxIsSixteenPercentRoundedOnceHalfAwayFromZero) {
    const QList<QPair<qint64, qint64>> cases = {
        {0, 0},
        {2500'00, 400'00},
        {1234'50, 197'52},      // 197.52 exactly
        {3, 0},                 // 0.48 cent
        {4, 1},                 // 0.64 cent
        {25, 4},                // 4.00
        {1'56, 25},             // 24.96 cents
        {3'13, 50},             // 50.08 cents
        {-3'13, -50},
        {100000'01, 16000'00},  // 1600000.16 cents
    };
    for (const auto& [subtotal, tax] : cases) EXPECT_EQ(money::taxOf(subtotal), tax) << subtotal;
}

// wholeShillings rounds to the nearest shilling with halves away from zero, so 149.50 gives 150
// and -149.50 gives -150. -0.40 rounds to 0 and prints with no minus sign.
TEST(Money, TextsHaveTwoDecimalsOrWholeShillingsAndNoGrouping) {
    struct Case {
        qint64 cents;
        QString two;
        QString whole;
    };
    const QList<Case> cases = {
        {0, "0.00", "0"},
        {22900'00, "22900.00", "22900"},
        {22320'00, "22320.00", "22320"},
        {1234567'89, "1234567.89", "1234568"},
        {149'50, "149.50", "150"},       // a half rounds away from zero
        {149'49, "149.49", "149"},
        {5, "0.05", "0"},
        {-149'50, "-149.50", "-150"},
        {-40, "-0.40", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(money::twoDecimals(c.cents), c.two) << c.cents;
        EXPECT_EQ(money::wholeShillings(c.cents), c.whole) << c.cents;
    }
    EXPECT_EQ(money::tzs(22900'00), "TZS 22900.00");
    EXPECT_EQ(money::tzsWhole(150'00), "TZS 150");
}

// The readers accept JSON numbers only, turning 19.99 into 1999 cents. Text, even numeric text,
// and a missing key throw, while null gives no value to the optional reader.
TEST(Money, ReadersTakeNumbersToTheCentAndRefuseText) {
    const QJsonObject row{{"price", 1500}, {"fraction", 19.99}, {"text", "12"}, {"null", QJsonValue::Null}};
    EXPECT_EQ(money::requireCents(row, "price"), 1500'00);
    EXPECT_EQ(money::requireCents(row, "fraction"), 19'99);
    EXPECT_THROW(money::requireCents(row, "text"), base::AppException);
    EXPECT_THROW(money::requireCents(row, "missing"), base::AppException);
    EXPECT_EQ(money::optionalCents(row, "null"), std::nullopt);
    EXPECT_EQ(money::centsOr(row, "missing", 7), 7);
    EXPECT_EQ(money::toJson(1234'50).toDouble(), 1234.5);

    // parseDecimal trims spaces and rounds at the third decimal, so 10.005 gives 1001 and 10.004
    // gives 1000. Exponents, grouping commas, empty text and a thirteen-digit amount give no
    // value.
    const QList<QPair<QString, std::optional<qint64>>> texts = {
        {"1500", 1500'00}, {" 19.99 ", 19'99}, {"0.5", 50}, {"10.005", 10'01}, {"10.004", 10'00},
        {"7.", 7'00},      {"-3.2", -3'20},    {"abc", std::nullopt}, {"1e3", std::nullopt},
        {"", std::nullopt}, {"1,000", std::nullopt}, {"9999999999999", std::nullopt},
    };
    for (const auto& [text, cents] : texts) EXPECT_EQ(money::parseDecimal(text), cents) << text.toStdString();
}
