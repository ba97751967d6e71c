#pragma once
// A JSON object that keeps its keys in the order they were inserted, and
// writes its text in that order. QJsonObject sorts its keys; use this where a
// key order is fixed (rows written in a given order, queued data, console
// output). Values are QJsonValue; a nested QJsonObject inside a value is
// written by Qt (sorted keys). Where a nested order matters, insert the nested
// OrderedJsonObject (or a list of them) itself; insertRaw() writes JSON text
// as given (a number with a fixed count of decimals, say).

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace base {

class OrderedJsonObject {
public:
    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<QPair<QString, QJsonValue>> entries);

    // Appends the key, or replaces its value in place when it is present.
    void insert(const QString& key, const QJsonValue& value);
    // A nested object, or an array of objects, written with their own key order.
    void insert(const QString& key, const OrderedJsonObject& nested);
    void insert(const QString& key, const QList<OrderedJsonObject>& array);
    // `jsonText` written verbatim (it must be one valid JSON value; value()
    // reads it back). Raises std::invalid_argument for text that is not JSON.
    void insertRaw(const QString& key, const QByteArray& jsonText);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    // The key's value; QJsonValue::Undefined when absent.
    QJsonValue value(const QString& key) const;
    QStringList keys() const;
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<QPair<QString, QJsonValue>>& entries() const { return m_entries; }

    // Compact JSON text with the keys in insertion order (undefined values
    // are written as null).
    QByteArray toJson() const;
    QString toJsonText() const { return QString::fromUtf8(toJson()); }
    // The same content as a QJsonObject (its own key order is sorted).
    QJsonObject toJsonObject() const;

    bool operator==(const OrderedJsonObject& other) const {
        return m_entries == other.m_entries && m_raw == other.m_raw;
    }

private:
    QList<QPair<QString, QJsonValue>> m_entries;
    QHash<QString, QByteArray> m_raw;   // keys whose text is written as given
};

// The compact JSON text of a single value (a string is quoted and escaped).
QByteArray jsonValueText(const QJsonValue& value);
// A number written with a fraction, as amounts of money are: 100 is "100.0",
// 12.5 is "12.5".
QByteArray jsonDecimalText(double value);

} // namespace base
