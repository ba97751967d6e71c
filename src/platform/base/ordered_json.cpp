/*
 * Keeps entries in a list in insertion order and finds keys by a linear scan. m_raw holds, for
 * some keys, the exact text toJson writes in place of the parsed value. insertRaw stores both
 * forms: value() and toJsonObject() use the parsed value, and toJson() uses the raw text. A plain
 * insert or a remove drops a key's raw text, so old text never overrides a new value. Nested
 * ordered objects and lists of them reach the raw map through their own toJson.
 */
#include "platform/base/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <stdexcept>

namespace base {

OrderedJsonObject::OrderedJsonObject(std::initializer_list<QPair<QString, QJsonValue>> entries) {
    // A key repeated in the list keeps its first position and takes the last value.
    for (const auto& entry : entries) insert(entry.first, entry.second);
}

void OrderedJsonObject::insert(const QString& key, const QJsonValue& value) {
    // The raw text is dropped first; otherwise toJson would keep writing the old text for this
    // key.
    m_raw.remove(key);
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

void OrderedJsonObject::insert(const QString& key, const OrderedJsonObject& nested) {
    insertRaw(key, nested.toJson());
}

void OrderedJsonObject::insert(const QString& key, const QList<OrderedJsonObject>& array) {
    QByteArray text("[");
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i > 0) text += ',';
        text += array.at(i).toJson();
    }
    text += ']';
    insertRaw(key, text);
}

void OrderedJsonObject::insertRaw(const QString& key, const QByteArray& jsonText) {
    QJsonParseError error{};
    // The brackets let a bare scalar such as 12.50 parse, since fromJson only takes an array or
    // object at the top level. The size check rejects text such as "1,2", which parses as two
    // elements.
    const QJsonDocument parsed = QJsonDocument::fromJson("[" + jsonText + "]", &error);
    if (error.error != QJsonParseError::NoError || parsed.array().size() != 1)
        throw std::invalid_argument("not a single JSON value");
    // insert clears the key's raw entry, so the raw text has to be stored after it.
    insert(key, parsed.array().first());
    m_raw.insert(key, jsonText);
}

void OrderedJsonObject::remove(const QString& key) {
    m_raw.remove(key);
    // Removes every entry with this key, keeping the rest in order.
    m_entries.removeIf([&key](const QPair<QString, QJsonValue>& entry) { return entry.first == key; });
}

bool OrderedJsonObject::contains(const QString& key) const {
    for (const auto& entry : m_entries)
        if (entry.first == key) return true;
    return false;
}

QJsonValue OrderedJsonObject::value(const QString& key) const {
    for (const auto& entry : m_entries)
        if (entry.first == key) return entry.second;
    return QJsonValue(QJsonValue::Undefined);
}

QStringList OrderedJsonObject::keys() const {
    QStringList out;
    for (const auto& entry : m_entries) out.append(entry.first);
    return out;
}

QByteArray jsonValueText(const QJsonValue& value) {
    // Qt writes a one-element array; the element's text is everything between
    // the brackets, escaped and formatted exactly as Qt writes JSON.
    const QJsonValue written = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    const QByteArray array = QJsonDocument(QJsonArray{written}).toJson(QJsonDocument::Compact);
    // Qt writes ["a"] for the string a. Dropping the first and last bytes leaves "a" in quotes
    // with Qt's own escaping. An undefined value is written as null.
    return array.mid(1, array.size() - 2);
}

QByteArray jsonDecimalText(double value) {
    QByteArray text = jsonValueText(value);
    // Qt writes whole numbers without a fraction; non-finite values are null.
    if (std::isfinite(value) && !text.contains('.') && !text.contains('e') && !text.contains('E')) text += ".0";
    return text;
}

QByteArray OrderedJsonObject::toJson() const {
    QByteArray out("{");
    bool first = true;
    for (const auto& entry : m_entries) {
        if (!first) out += ',';
        first = false;
        out += jsonValueText(QJsonValue(entry.first));
        out += ':';
        const auto raw = m_raw.constFind(entry.first);
        // Raw text, when present, wins over the parsed value.
        out += raw != m_raw.constEnd() ? *raw : jsonValueText(entry.second);
    }
    out += '}';
    return out;
}

QJsonObject OrderedJsonObject::toJsonObject() const {
    QJsonObject out;
    // QJsonObject sorts the keys itself, and raw texts are replaced by their parsed values, so
    // formatting such as trailing decimal zeros is lost.
    for (const auto& entry : m_entries) out.insert(entry.first, entry.second);
    return out;
}

} // namespace base
