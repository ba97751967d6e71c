/*
 * Encodes a record into one contiguous byte object and reads it back. An object starts with a
 * two-byte little-endian static size, followed by fixed-width slots at offsets the caller picks,
 * and then a dynamic area to which texts and lists are appended. A text or list slot holds the
 * 24-bit offset of its data in that area, and 0 means no value. ObjectWriter fills a buffer the
 * caller gives it, whose capacity comes from the estimate functions, and throws once a write would
 * pass that capacity. ObjectReader checks every offset and length against the object's size and
 * every text for valid UTF-8 before decoding, and it reads slots past a shorter static part as
 * absent.
 */
#include "platform/objectdb/object_layout.h"

#include "platform/objectdb/error.h"

#include <cmath>
#include <cstring>

namespace objectdb {

namespace {

// Stores the lowest byte first, so putLe(at, 0x0A0B0C, 3) writes 0C 0B 0A, and getLe reads those
// bytes back as 0x0A0B0C.
void putLe(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

std::uint64_t getLe(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(at[i]) << (8 * i);
    return value;
}

QString limitMessage(const char* what, std::size_t value) {
    return QStringLiteral("%1 of %2 does not fit the object format (limit %3)")
        .arg(QLatin1String(what)).arg(value).arg(kMaxDynamicValue);
}

} // namespace

// Gives the room writeString checks for: 3 bytes of length plus at most 3 UTF-8 bytes per UTF-16
// code unit, since a surrogate pair takes 4 bytes for 2 units.
std::size_t estimateText(const QString& text) {
    return 3 + 3 * std::size_t(text.size());
}

std::size_t estimateTextList(const QStringList& list) {
    // Counts a 3-byte count word, one 3-byte word per element, and at most 3 bytes per code unit
    // of each element, matching the checks in writeStringList.
    std::size_t total = 3 + 3 * std::size_t(list.size());
    for (const QString& element : list) total += 3 * std::size_t(element.size());
    return total;
}

// --- writer ---

ObjectWriter::ObjectWriter(std::uint8_t* buffer, std::size_t capacity, int staticSize)
    : m_buffer(buffer), m_capacity(capacity), m_static(staticSize), m_pos(std::size_t(staticSize)) {
    // Below 2 bytes, the static part could not even hold the header.
    if (staticSize < 2 || std::size_t(staticSize) > kMaxStaticSize)
        throw FormatError(QStringLiteral("A static size of %1 bytes does not fit the object format (limit %2)")
                              .arg(staticSize).arg(kMaxStaticSize));
    if (std::size_t(staticSize) > capacity)
        throw Error(QStringLiteral("Object buffer of %1 bytes is smaller than the static size %2")
                        .arg(capacity).arg(staticSize));
    putLe(m_buffer, std::uint64_t(staticSize), 2);
    // Zeroing the static part makes unwritten text and list slots read as absent, and unwritten
    // bools read as unset.
    std::memset(m_buffer + 2, 0, std::size_t(staticSize) - 2);
}

std::uint8_t* ObjectWriter::slot(int offset, int width) {
    // Offsets 0 and 1 hold the header, and every slot must end within the static part.
    if (offset < 2 || offset + width > m_static)
        throw Error(QStringLiteral("Slot at offset %1 (width %2) lies outside the static part of %3 bytes")
                        .arg(offset).arg(width).arg(m_static));
    return m_buffer + offset;
}

void ObjectWriter::checkRoom(std::size_t bytes) const {
    // Every dynamic write checks its worst case here before it touches the buffer, so a wrong
    // estimate throws instead of writing past the capacity.
    if (m_pos + bytes > m_capacity)
        throw Error(QStringLiteral("Object grows beyond its size estimate of %1 bytes").arg(m_capacity));
}

void ObjectWriter::put24(std::size_t at, std::size_t value) {
    putLe(m_buffer + at, value, 3);
}

// The value 0 stays free for an unset bool; readBool returns nullopt for 0 and for any byte other
// than 1 or 2.
void ObjectWriter::writeBool(int offset, bool value) { *slot(offset, 1) = value ? 2 : 1; }

void ObjectWriter::writeByte(int offset, std::uint8_t value) { *slot(offset, 1) = value; }

void ObjectWriter::writeLong(int offset, std::optional<qint64> value) {
    // An absent value is stored as the sentinel kNoValue, which readLong turns back into nullopt.
    putLe(slot(offset, 8), std::uint64_t(value.value_or(kNoValue)), 8);
}

void ObjectWriter::writeDouble(int offset, double value) {
    std::uint64_t bits;
    // memcpy carries the exact IEEE bit pattern, so NaN payloads and signed zeros survive the
    // round trip.
    std::memcpy(&bits, &value, sizeof bits);
    putLe(slot(offset, 8), bits, 8);
}

void ObjectWriter::writeDateTime(int offset, std::optional<DateTime> value) {
    writeLong(offset, value ? std::optional<qint64>(value->usecsSinceEpoch()) : std::nullopt);
}

// Encodes UTF-16 as UTF-8 straight into the buffer at `at`; a lone surrogate
// becomes U+FFFD. The caller has checked room for 3 bytes per code unit.
std::size_t ObjectWriter::encodeUtf8(const QString& text, std::size_t at) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    std::uint8_t* out = m_buffer + at;
    std::uint8_t* const begin = out;
    for (qsizetype i = 0; i < n; ++i) {
        std::uint32_t c = s[i];
        if (c < 0x80) {
            *out++ = std::uint8_t(c);
            continue;
        }
        if (c < 0x800) {
            *out++ = std::uint8_t(0xC0 | (c >> 6));
            *out++ = std::uint8_t(0x80 | (c & 0x3F));
            continue;
        }
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (std::uint32_t(s[++i]) - 0xDC00);
            *out++ = std::uint8_t(0xF0 | (c >> 18));
            *out++ = std::uint8_t(0x80 | ((c >> 12) & 0x3F));
            *out++ = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
            *out++ = std::uint8_t(0x80 | (c & 0x3F));
            continue;
        }
        // Any surrogate that reaches this point is unpaired and becomes U+FFFD, written as the
        // three bytes EF BF BD.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        *out++ = std::uint8_t(0xE0 | (c >> 12));
        *out++ = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
        *out++ = std::uint8_t(0x80 | (c & 0x3F));
    }
    return std::size_t(out - begin);
}

void ObjectWriter::writeString(int offset, const QString& value) {
    std::uint8_t* s = slot(offset, 3);
    // The start of the data must fit the 24-bit offset that the slot holds.
    if (m_pos > kMaxDynamicValue) throw FormatError(limitMessage("A text offset", m_pos));
    checkRoom(3 + 3 * std::size_t(value.size()));
    // The bytes go after the 3-byte length, which is filled in once the encoded length is known.
    const std::size_t length = encodeUtf8(value, m_pos + 3);
    if (length > kMaxDynamicValue) throw FormatError(limitMessage("A text length", length));
    // For example, writing "é" with m_pos at 10 stores 10 in the slot, the length 2 at 10 and C3
    // A9 at 13 and 14, leaving m_pos at 15.
    put24(std::size_t(s - m_buffer), m_pos);
    put24(m_pos, length);
    m_pos += 3 + length;
}

void ObjectWriter::writeString(int offset, const std::optional<QString>& value) {
    if (value) {
        writeString(offset, *value);
    } else {
        // An offset of 0 marks no text; the data always starts at or after the static size, which
        // is at least 2, so a real offset is never 0.
        std::memset(slot(offset, 3), 0, 3);
    }
}

// Lays out a count word, one word per element, then all element bytes back to back: ["ab", null]
// at m_pos p gives count 2 at p, 3 at p+3, 0 at p+6 and "ab" at p+9, leaving m_pos at p+11.
void ObjectWriter::writeStringList(int offset, const QStringList& value) {
    std::uint8_t* s = slot(offset, 3);
    const std::size_t count = std::size_t(value.size());
    if (m_pos > kMaxDynamicValue) throw FormatError(limitMessage("A list offset", m_pos));
    if (count > kMaxDynamicValue) throw FormatError(limitMessage("A list count", count));
    checkRoom(3 + 3 * count);
    put24(std::size_t(s - m_buffer), m_pos);
    put24(m_pos, count);
    std::size_t words = m_pos + 3;
    m_pos += 3 + 3 * count;
    for (const QString& element : value) {
        if (element.isNull()) {
            put24(words, 0);
        } else {
            // Room is checked for each element in turn, because the element words were already
            // covered by the check above.
            checkRoom(3 * std::size_t(element.size()));
            const std::size_t length = encodeUtf8(element, m_pos);
            if (length + 1 > kMaxDynamicValue) throw FormatError(limitMessage("A list element length", length));
            // An element word stores the byte length plus one, so that 0 can mark a null element
            // and 1 an empty one.
            put24(words, length + 1);
            m_pos += length;
        }
        words += 3;
    }
}

// --- reader ---

ObjectReader::ObjectReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size), m_static(0) {
    if (size < 2 || data == nullptr)
        throw FormatError(QStringLiteral("Stored object of %1 bytes is too short to hold its header").arg(size));
    m_static = int(getLe(data, 2));
    // A static size larger than the object, or smaller than the 2-byte header, means the object is
    // malformed.
    if (m_static < 2 || std::size_t(m_static) > size)
        throw FormatError(QStringLiteral("Stored object declares a static size of %1 bytes but holds %2")
                              .arg(m_static).arg(size));
}

const std::uint8_t* ObjectReader::slot(int offset, int width) const {
    if (offset >= m_static) return nullptr; // written before this property existed
    if (offset < 2 || offset + width > m_static)
        throw FormatError(QStringLiteral("Slot at offset %1 (width %2) straddles the static size %3")
                              .arg(offset).arg(width).arg(m_static));
    return m_data + offset;
}

std::size_t ObjectReader::get24(std::size_t at) const {
    // Testing at > m_size first keeps m_size - at from wrapping around as an unsigned value.
    if (at > m_size || m_size - at < 3)
        throw FormatError(QStringLiteral("Stored object of %1 bytes is truncated at offset %2").arg(m_size).arg(at));
    return std::size_t(getLe(m_data + at, 3));
}

QString ObjectReader::decode(std::size_t at, std::size_t length) const {
    if (at > m_size || m_size - at < length)
        throw FormatError(QStringLiteral("Text of %1 bytes at offset %2 runs past the end of a %3-byte object")
                              .arg(length).arg(at).arg(m_size));
    // Invalid UTF-8 is rejected here rather than passed to fromUtf8, which would silently replace
    // it.
    if (!isValidUtf8(m_data + at, length))
        throw FormatError(QStringLiteral("Text at offset %1 is not valid UTF-8").arg(at));
    return QString::fromUtf8(reinterpret_cast<const char*>(m_data + at), qsizetype(length));
}

std::optional<bool> ObjectReader::readBool(int offset) const {
    const std::uint8_t* s = slot(offset, 1);
    if (!s) return std::nullopt;
    // Only 1 and 2 are ever written; a 0 left by the constructor, or any other byte, reads as
    // unset.
    if (*s == 2) return true;
    if (*s == 1) return false;
    return std::nullopt;
}

std::optional<std::uint8_t> ObjectReader::readByte(int offset) const {
    const std::uint8_t* s = slot(offset, 1);
    if (!s) return std::nullopt;
    return *s;
}

std::optional<qint64> ObjectReader::readLong(int offset) const {
    const std::uint8_t* s = slot(offset, 8);
    if (!s) return std::nullopt;
    const qint64 value = qint64(getLe(s, 8));
    if (value == kNoValue) return std::nullopt;
    return value;
}

std::optional<DateTime> ObjectReader::readDateTime(int offset) const {
    const auto value = readLong(offset);
    if (!value) return std::nullopt;
    return DateTime::fromUsecsSinceEpoch(*value);
}

double ObjectReader::readDouble(int offset) const {
    const std::uint8_t* s = slot(offset, 8);
    // A slot past an older, shorter static part reads as NaN, since a plain double has no nullopt.
    if (!s) return std::nan("");
    const std::uint64_t bits = getLe(s, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<QByteArrayView> ObjectReader::textBytes(int offset) const {
    const std::uint8_t* s = slot(offset, 3);
    if (!s) return std::nullopt;
    const std::size_t at = std::size_t(getLe(s, 3));
    if (at == 0) return std::nullopt;
    const std::size_t length = get24(at);
    // get24 has already ensured that at + 3 is at most m_size, so this subtraction cannot wrap.
    if (m_size - (at + 3) < length)
        throw FormatError(QStringLiteral("Text of %1 bytes at offset %2 runs past the end of a %3-byte object")
                              .arg(length).arg(at + 3).arg(m_size));
    return QByteArrayView(reinterpret_cast<const char*>(m_data + at + 3), qsizetype(length));
}

std::optional<QString> ObjectReader::readString(int offset) const {
    const auto bytes = textBytes(offset);
    if (!bytes) return std::nullopt;
    // The pointer difference turns the view back into an offset, so decode can check it against
    // the object.
    return decode(std::size_t(reinterpret_cast<const std::uint8_t*>(bytes->data()) - m_data), std::size_t(bytes->size()));
}

bool ObjectReader::textEquals(int offset, QByteArrayView utf8) const {
    const auto bytes = textBytes(offset);
    // Compares the raw stored bytes with utf8 without decoding or validating them; an absent text
    // never counts as equal.
    return bytes && *bytes == utf8;
}

std::optional<QStringList> ObjectReader::readStringList(int offset) const {
    const std::uint8_t* s = slot(offset, 3);
    if (!s) return std::nullopt;
    const std::size_t at = std::size_t(getLe(s, 3));
    if (at == 0) return std::nullopt;
    const std::size_t count = get24(at);
    const std::size_t words = at + 3;
    // The element words must fit in the object here; decode then checks the bytes of each element
    // one by one.
    if (m_size - words < 3 * count)
        throw FormatError(QStringLiteral("List of %1 elements at offset %2 runs past the end of a %3-byte object")
                              .arg(count).arg(at).arg(m_size));
    std::size_t pos = words + 3 * count;
    QStringList list;
    list.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t word = std::size_t(getLe(m_data + words + 3 * i, 3));
        // A zero word gives an empty, non-null string; any other word is the byte length plus one.
        if (word == 0) {
            list.append(QString(QLatin1String("")));
            continue;
        }
        list.append(decode(pos, word - 1));
        pos += word - 1;
    }
    return list;
}

// Accepts only well-formed UTF-8: C0, C1 and F5 to FF never lead a sequence, and the lo/hi range
// on the first continuation byte rules out overlong forms, surrogates and code points past
// U+10FFFF.
bool isValidUtf8(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;      // no overlong forms
            if (c == 0xED) hi = 0x9F;      // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;      // no overlong forms
            if (c == 0xF4) hi = 0x8F;      // nothing above U+10FFFF
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails; n - i - 1 counts the bytes after the
        // lead byte.
        if (n - i - 1 < extra) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        // Continuation bytes after the first only need the 10xxxxxx pattern.
        for (std::size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

} // namespace objectdb
