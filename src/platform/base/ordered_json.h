#pragma once
// A JSON object that keeps its keys in the order they were inserted, and
// writes its text in that order. QJsonObject sorts its keys; use this where a
// key order is fixed (rows written in a given order, queued data, console
// output). Values are QJsonValue; a nested QJsonObject inside a value is
// written by Qt (sorted keys) — nest OrderedJsonObject text yourself where a
// nested order matters.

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
    // The same with the value's JSON text given as it is to be written (a
    // nested ordered object or list, a number with a fraction). value() and
    // toJsonObject() see the parsed value.
    void insertJsonText(const QString& key, const QByteArray& jsonText);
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
        return m_entries == other.m_entries && m_texts == other.m_texts;
    }

private:
    QList<QPair<QString, QJsonValue>> m_entries;
    QHash<QString, QByteArray> m_texts;  // keys whose value is written as given
};

// The compact JSON text of a single value (a string is quoted and escaped).
QByteArray jsonValueText(const QJsonValue& value);
// A number written with a fraction, as amounts of money are: 100 is "100.0",
// 12.5 is "12.5".
QByteArray jsonDecimalText(double value);
// A list of ordered objects, each written in its own key order.
QByteArray jsonArrayText(const QList<OrderedJsonObject>& objects);

} // namespace base
