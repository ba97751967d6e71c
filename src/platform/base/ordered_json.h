#pragma once
// A JSON object that keeps its keys in the order they were inserted, and
// writes its text in that order. QJsonObject sorts its keys; use this where a
// key order is fixed (rows written in a given order, queued data, console
// output). Values are QJsonValue; a nested QJsonObject inside a value is
// written by Qt (sorted keys) — nest OrderedJsonObject text yourself where a
// nested order matters.

#include <QByteArray>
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

    bool operator==(const OrderedJsonObject& other) const { return m_entries == other.m_entries; }

private:
    QList<QPair<QString, QJsonValue>> m_entries;
};

// The compact JSON text of a single value (a string is quoted and escaped).
QByteArray jsonValueText(const QJsonValue& value);

} // namespace base
