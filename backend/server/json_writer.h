#pragma once
// Writes a JSON object with its keys in the order they are added (QJsonObject
// sorts them), for bodies whose key order is part of the wire format.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace backend {

inline QByteArray jsonText(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Scalars: serialise through a one-element array and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

class JsonWriter {
public:
    JsonWriter& add(const QString& key, const QJsonValue& value) { return raw(key, jsonText(value)); }
    JsonWriter& raw(const QString& key, const QByteArray& json) {
        m_out += m_out.isEmpty() ? "{" : ",";
        m_out += jsonText(key) + ':' + json;
        return *this;
    }
    QByteArray finish() const { return m_out.isEmpty() ? QByteArray("{}") : m_out + '}'; }

private:
    QByteArray m_out;
};

} // namespace backend
