// The ordered JSON writer: insertion order on the wire, and text that any
// JSON reader takes back to the same values.
#include "platform/base/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using base::OrderedJsonObject;

TEST(OrderedJson, WritesKeysInInsertionOrderWithNulls) {
    // Null values are written rather than dropped, and keys keep insertion order instead of being
    // sorted.
    OrderedJsonObject o{{"zeta", 1}, {"alpha", QJsonValue::Null}, {"mid", "x"}};
    o.insert("beta", true);
    EXPECT_EQ(o.toJson(), QByteArray(R"({"zeta":1,"alpha":null,"mid":"x","beta":true})"));
    EXPECT_EQ(o.keys(), (QStringList{"zeta", "alpha", "mid", "beta"}));
}

TEST(OrderedJson, ReplacingAValueKeepsItsPlaceAndRemovingDropsIt) {
    OrderedJsonObject o{{"a", 1}, {"b", 2}, {"c", 3}};
    // Replacing "a" keeps it in first place.
    o.insert("a", "again");
    o.remove("b");
    EXPECT_EQ(o.toJson(), QByteArray(R"({"a":"again","c":3})"));
    // A removed key reads back as undefined, not null.
    EXPECT_TRUE(o.value("b").isUndefined());
}

TEST(OrderedJson, TextReadsBackToTheSameValues) {
    // Keys and values that need escaping, non-ASCII text, numbers and nesting.
    OrderedJsonObject o;
    // Quotes, backslashes, newlines, tabs and a control character must all be escaped for the text
    // to parse at all.
    o.insert("quote\"key", "line\nbreak \\ \"quoted\" \t tab \x01 ctl");
    o.insert("unicode", QStringLiteral("Zoë 🎉 ü"));
    o.insert("number", 1.5);
    o.insert("big", qint64(9007199254740991));
    o.insert("list", QJsonArray{1, "two", QJsonValue::Null});
    o.insert("nested", QJsonObject{{"k", "v"}});
    o.insert("undefined", QJsonValue(QJsonValue::Undefined));

    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(o.toJson(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << o.toJson().toStdString();
    QJsonObject expected = o.toJsonObject();
    // An undefined value is written as null, so the expected object has null in its place before
    // comparing.
    expected.insert("undefined", QJsonValue::Null);
    EXPECT_EQ(parsed.object(), expected);
}

TEST(OrderedJson, NestedObjectsKeepTheirOrderAndRawTextIsWrittenAsGiven) {
    OrderedJsonObject inner{{"zeta", 1}, {"alpha", 2}};
    OrderedJsonObject o;
    // insertRaw puts the text into the output unchanged, so "22900.00" keeps its two decimals,
    // which a double would drop; value() still reads it as a number.
    o.insertRaw("amount", "22900.00");
    o.insert("address", inner);
    // Ordered objects nested inside an object or a list keep their own key order.
    o.insert("items", QList<OrderedJsonObject>{inner, OrderedJsonObject{{"b", "x"}, {"a", "y"}}});
    EXPECT_EQ(o.toJson(),
              QByteArray(R"({"amount":22900.00,"address":{"zeta":1,"alpha":2},"items":[{"zeta":1,"alpha":2},{"b":"x","a":"y"}]})"));
    EXPECT_EQ(o.value("amount").toDouble(), 22900.0);
    EXPECT_EQ(o.value("address").toObject().value("alpha").toInt(), 2);
    EXPECT_EQ(o.toJsonObject().value("items").toArray().size(), 2);

    // A plain value put over a raw one is written by the usual rules.
    o.insert("amount", 5);
    EXPECT_TRUE(o.toJson().startsWith(R"({"amount":5,)"));
    // Raw text that is not a single complete JSON value is refused.
    EXPECT_THROW(o.insertRaw("bad", "1, 2"), std::invalid_argument);
    EXPECT_THROW(o.insertRaw("bad", "{"), std::invalid_argument);
}
