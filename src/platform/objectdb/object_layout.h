#pragma once
// The byte layout of one stored object:
//   bytes 0-1   static size S (unsigned 16-bit little endian), header included
//   bytes 2..S-1  one fixed-width slot per property at the offset the
//               collection's offset list gives it; unused bytes are 0
//   bytes S..   entries of texts and lists of texts, in write order
// All numbers are little endian. Texts are UTF-8 with a 24-bit byte count;
// a text slot holds the 24-bit offset of its entry (0: no value).
//
// ObjectWriter fills a caller-provided buffer whose capacity is the record's
// size estimate; ObjectReader reads one object and never reads past its end.

#include "platform/objectdb/date_time.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace objectdb {

// The value a 64-bit integer or date-time slot holds when it has no value.
inline constexpr qint64 kNoValue = std::numeric_limits<qint64>::min();
// Offsets, byte counts and element counts are 24 bits wide.
inline constexpr std::size_t kMaxDynamicValue = (std::size_t(1) << 24) - 1;
// The static size is 16 bits wide.
inline constexpr std::size_t kMaxStaticSize = 0xFFFF;

// One slot offset per property index, then the static size S.
using OffsetList = std::vector<int>;

// Upper bounds of the bytes a text or a list of texts adds to an object:
// 3 + 3 per UTF-16 code unit (no code unit needs more than 3 UTF-8 bytes).
std::size_t estimateText(const QString& text);
std::size_t estimateTextList(const QStringList& list);

class ObjectWriter {
public:
    // Writes S into bytes 0-1, zeroes bytes 2..S-1 and starts the dynamic part
    // at S. `capacity` is the room reserved for this object (its estimate).
    ObjectWriter(std::uint8_t* buffer, std::size_t capacity, int staticSize);

    void writeBool(int offset, bool value);                // 2 true, 1 false
    void writeByte(int offset, std::uint8_t value);
    void writeLong(int offset, std::optional<qint64> value); // no value: kNoValue
    void writeDouble(int offset, double value);
    void writeDateTime(int offset, std::optional<DateTime> value);
    void writeString(int offset, const QString& value);
    void writeString(int offset, const std::optional<QString>& value); // no value: slot 0
    // A null QString element is written as a null element (word 0).
    void writeStringList(int offset, const QStringList& value);

    // The object's length so far: the final write position once done.
    std::size_t size() const { return m_pos; }

private:
    std::uint8_t* slot(int offset, int width);
    void put24(std::size_t at, std::size_t value);
    std::size_t encodeUtf8(const QString& text, std::size_t at);
    void checkRoom(std::size_t bytes) const;

    std::uint8_t* m_buffer;
    std::size_t m_capacity;
    int m_static;
    std::size_t m_pos;
};

class ObjectReader {
public:
    // Checks the header: the object must hold at least 2 bytes and a static
    // size between 2 and its length; throws FormatError otherwise.
    ObjectReader(const std::uint8_t* data, std::size_t size);
    explicit ObjectReader(QByteArrayView bytes)
        : ObjectReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size())) {}
    // The reader only views the bytes: it must not outlive them.
    explicit ObjectReader(QByteArray&&) = delete;

    int staticSize() const { return m_static; }
    std::size_t size() const { return m_size; }

    // Each read returns no value for a slot at or beyond S (a property the
    // object was written without), for a no-value marker, a zero text slot or
    // a flag byte other than 1 and 2.
    std::optional<bool> readBool(int offset) const;
    std::optional<std::uint8_t> readByte(int offset) const;
    std::optional<qint64> readLong(int offset) const;
    std::optional<DateTime> readDateTime(int offset) const;
    double readDouble(int offset) const; // NaN when absent
    std::optional<QString> readString(int offset) const;
    // Null elements read as empty texts.
    std::optional<QStringList> readStringList(int offset) const;

    // Whether the text at `offset` has a value whose UTF-8 bytes equal `utf8`
    // (exact, case-sensitive; no decoding).
    bool textEquals(int offset, QByteArrayView utf8) const;
    // The raw UTF-8 bytes of the text at `offset`, or no value.
    std::optional<QByteArrayView> textBytes(int offset) const;

private:
    const std::uint8_t* slot(int offset, int width) const; // nullptr when absent
    std::size_t get24(std::size_t at) const;
    QString decode(std::size_t at, std::size_t length) const;

    const std::uint8_t* m_data;
    std::size_t m_size;
    int m_static;
};

// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(const std::uint8_t* bytes, std::size_t length);

} // namespace objectdb
