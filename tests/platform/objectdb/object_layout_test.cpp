/*
 * Checks the byte format of a single object. ObjectWriter fills fixed-size slots inside a static
 * part whose size the object's header holds, and places text after that part. ObjectReader reads
 * slots back, treats any slot at or past the static size as having no value, and throws
 * FormatError for malformed objects instead of reading past their end. The tests pin exact bytes
 * for each kind of value, round-trip values, feed damaged objects, and probe the 16-bit and 24-bit
 * limits, slot bounds and the text estimate that callers use to size the buffer.
 */
#include "platform/objectdb/error.h"
#include "platform/objectdb/object_layout.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <functional>
#include <vector>

using namespace objectdb;

namespace {

// Serialises with one writer of static size `staticSize` and returns the object.
QByteArray write(int staticSize, std::size_t capacity, const std::function<void(ObjectWriter&)>& body) {
    std::vector<std::uint8_t> buffer(capacity, 0xEE); // garbage outside the static part must not leak
    ObjectWriter writer(buffer.data(), capacity, staticSize);
    body(writer);
    // Returns only the bytes the writer reports as used: header and static part first, then any
    // text placed after them.
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(writer.size()));
}

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

} // namespace

// Writes one value per case into a 10-byte static part and compares the whole object with fixed
// bytes; any byte the writer left alone would show the 0xEE filler from write.
TEST(ObjectLayout, EachKindWritesItsSlotBytes) {
    struct Case {
        const char* kind;
        std::function<void(ObjectWriter&)> write;
        QByteArray expected; // the whole object, static size 10
    };
    const std::vector<Case> cases = {
        {"integer", [](ObjectWriter& w) { w.writeLong(2, qint64(-2)); }, hex("0a00feffffffffffffff")},
        {"integer without value", [](ObjectWriter& w) { w.writeLong(2, std::nullopt); }, hex("0a000000000000000080")},
        {"date-time", [](ObjectWriter& w) { w.writeDateTime(2, DateTime::fromUsecsSinceEpoch(1'700'000'000'123'456)); },
         hex("0a0040222018240a0600")},
        {"date-time without value", [](ObjectWriter& w) { w.writeDateTime(2, std::nullopt); }, hex("0a000000000000000080")},
        {"flags", [](ObjectWriter& w) { w.writeBool(2, true); w.writeBool(3, false); }, hex("0a000201000000000000")},
        {"enumeration byte", [](ObjectWriter& w) { w.writeByte(9, 4); }, hex("0a000000000000000004")},
        {"float", [](ObjectWriter& w) { w.writeDouble(2, 0.5); }, hex("0a00000000000000e03f")},
        {"text", [](ObjectWriter& w) { w.writeString(2, QStringLiteral("hé")); }, hex("0a000a00000000000000030000" "68c3a9")},
        {"empty text", [](ObjectWriter& w) { w.writeString(2, QString()); }, hex("0a000a00000000000000000000")},
        {"text without value", [](ObjectWriter& w) { w.writeString(2, std::optional<QString>()); }, hex("0a000000000000000000")},
        {"surrogate pair", [](ObjectWriter& w) { w.writeString(5, QString::fromUtf8("\xF0\x9F\x98\x80")); },
         hex("0a000000000a00000000040000" "f09f9880")},
        {"list with a null element", [](ObjectWriter& w) { w.writeStringList(2, {QStringLiteral("ab"), QString(), QStringLiteral("")}); },
         hex("0a000a00000000000000030000030000000000010000" "6162")},
        {"empty list", [](ObjectWriter& w) { w.writeStringList(2, {}); }, hex("0a000a00000000000000000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Comparing hex text gives readable output when a byte differs.
        EXPECT_EQ(write(10, 64, c.write).toHex(), c.expected.toHex());
    }
}

// Round-trips each kind through a 30-byte static part, then reads slots past it and hand-made flag
// and list bytes.
TEST(ObjectLayout, ReadsWhatWasWrittenAndAbsentSlotsAsNoValue) {
    const QByteArray object = write(30, 200, [](ObjectWriter& w) {
        w.writeLong(2, qint64(123456789012345));
        // -1 microsecond checks a negative time.
        w.writeDateTime(10, DateTime::fromUsecsSinceEpoch(-1)); // just before the epoch
        w.writeBool(18, true);
        w.writeByte(19, 3);
        w.writeString(20, QStringLiteral("Ünïcødé 😀"));
        w.writeStringList(23, {QStringLiteral("x"), QString(), QStringLiteral("yz")});
        w.writeString(26, std::optional<QString>());
    });
    const ObjectReader r(object);
    EXPECT_EQ(r.readLong(2), 123456789012345);
    EXPECT_EQ(r.readDateTime(10), DateTime::fromUsecsSinceEpoch(-1));
    EXPECT_EQ(r.readBool(18), true);
    EXPECT_EQ(r.readByte(19), 3);
    EXPECT_EQ(r.readString(20), QStringLiteral("Ünïcødé 😀"));
    EXPECT_EQ(r.readStringList(23), (QStringList{QStringLiteral("x"), QString(), QStringLiteral("yz")}));
    EXPECT_EQ(r.readString(26), std::nullopt);
    // Slots at or beyond the static size: written before the property existed.
    EXPECT_EQ(r.readLong(30), std::nullopt);
    EXPECT_EQ(r.readString(31), std::nullopt);
    EXPECT_EQ(r.readBool(40), std::nullopt);
    // readDouble has no optional result; a missing double reads as NaN.
    EXPECT_TRUE(std::isnan(r.readDouble(30)));
    // Flag bytes other than 1 and 2 and zero list slots have no value.
    const QByteArray flagBytes = hex("0500000103");
    const ObjectReader flags(flagBytes);
    EXPECT_EQ(flags.readBool(2), std::nullopt);
    EXPECT_EQ(flags.readBool(3), false);
    EXPECT_EQ(flags.readBool(4), std::nullopt);
    const QByteArray zeroSlot = hex("0500000000");
    EXPECT_EQ(ObjectReader(zeroSlot).readStringList(2), std::nullopt);
}

// Text filters compare stored bytes exactly: no case folding, no prefix match, and a slot without
// a value never equals even the empty text.
TEST(ObjectLayout, TextFilterComparesExactBytes) {
    const QByteArray object = write(5, 40, [](ObjectWriter& w) { w.writeString(2, QStringLiteral("Post-1")); });
    const ObjectReader r(object);
    EXPECT_TRUE(r.textEquals(2, "Post-1"));
    EXPECT_FALSE(r.textEquals(2, "post-1"));
    EXPECT_FALSE(r.textEquals(2, "Post-"));
    const QByteArray zeroSlot = hex("0500000000");
    EXPECT_FALSE(ObjectReader(zeroSlot).textEquals(2, ""));
}

// Cases without a read function must already fail when the reader is built; the rest fail in the
// read that reaches the bad part.
TEST(ObjectLayout, CorruptObjectsAreReportedNotReadPastTheirEnd) {
    struct Case {
        const char* what;
        QByteArray object;
        std::function<void(const ObjectReader&)> read;
    };
    const auto text = [](const ObjectReader& r) { (void)r.readString(2); };
    const auto list = [](const ObjectReader& r) { (void)r.readStringList(2); };
    const std::vector<Case> cases = {
        {"empty", QByteArray(), {}},
        {"one byte", hex("05"), {}},
        {"static size beyond the end", hex("0900000000"), {}},
        {"static size below the header", hex("0100"), {}},
        {"text entry header cut", hex("050005000003"), text},
        {"text longer than the object", hex("05000500000a000061"), text},
        {"text offset far away", hex("0500ffffff"), text},
        {"invalid UTF-8", hex("0500050000020000c328"), text},
        {"overlong UTF-8", hex("0500050000020000c0af"), text},
        {"encoded surrogate", hex("0500050000030000eda080"), text},
        {"list count too large", hex("0500050000ffffff"), list},
        {"list element beyond the end", hex("050005000001000009000061"), list},
        {"slot straddling the static size", hex("040000000000000000"), [](const ObjectReader& r) { (void)r.readLong(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(
            {
                const ObjectReader reader(c.object);
                if (c.read) c.read(reader);
            },
            FormatError);
    }
}

TEST(ObjectLayout, ValuesOverTheFormatLimitsAreRefused) {
    // A static part of 64 KiB or more cannot be described by the 16-bit header.
    std::vector<std::uint8_t> big(70000);
    // 65536 is one past the largest 16-bit value; 65535 is the largest static size accepted.
    EXPECT_THROW(ObjectWriter(big.data(), big.size(), 65536), FormatError);
    EXPECT_NO_THROW(ObjectWriter(big.data(), big.size(), 65535));

    // A text of 16 MiB does not fit a 24-bit byte count.
    const QString huge(1 << 24, QLatin1Char('a'));
    // The estimate makes the buffer big enough, so the refusal comes from the 24-bit count and not
    // from a lack of space.
    const std::size_t capacity = 5 + estimateText(huge);
    std::vector<std::uint8_t> buffer(capacity);
    ObjectWriter writer(buffer.data(), capacity, 5);
    try {
        writer.writeString(2, huge);
        FAIL() << "a 16 MiB text was accepted";
    } catch (const FormatError& e) {
        // The message names the refused length, 1 << 24 = 16777216.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("16777216")));
    }
    // One code unit less, 16777215, is the largest count that fits.
    const QString justBelow((1 << 24) - 1, QLatin1Char('a'));
    ObjectWriter ok(buffer.data(), capacity, 5);
    EXPECT_NO_THROW(ok.writeString(2, justBelow));
}

// A 20-byte buffer with a static size of 10: slots must lie between the header and 10, and text
// must fit in what remains.
TEST(ObjectLayout, WriterStaysInsideItsSlotsAndEstimate) {
    std::vector<std::uint8_t> buffer(20);
    ObjectWriter writer(buffer.data(), buffer.size(), 10);
    // An 8-byte integer at 4 would end at 12, past the static size of 10.
    EXPECT_THROW(writer.writeLong(4, qint64(1)), Error); // would cross the static size
    EXPECT_THROW(writer.writeBool(0, true), Error);      // the header is not a slot
    // Twelve characters of text do not fit in the ten bytes left after the static part.
    EXPECT_THROW(writer.writeString(2, QStringLiteral("far too long")), Error);
}

TEST(ObjectLayout, EstimateCoversTheWorstCaseEncoding) {
    // Three bytes per UTF-16 code unit: the widest BMP characters and pairs.
    const QStringList texts = {QStringLiteral("€€€"), QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"),
                               QString(QChar(0xD800)) /* lone surrogate */};
    for (const QString& t : texts) {
        // The capacity is exactly the estimate, so each write must succeed and stay within it.
        const std::size_t capacity = 5 + estimateText(t);
        std::vector<std::uint8_t> buffer(capacity);
        ObjectWriter writer(buffer.data(), capacity, 5);
        ASSERT_NO_THROW(writer.writeString(2, t));
        EXPECT_LE(writer.size(), capacity);
    }
    // The list estimate for these two texts comes to 18 bytes.
    EXPECT_EQ(estimateTextList({QStringLiteral("ab"), QStringLiteral("c")}), 3u + 6u + 9u);
}
