#pragma once
// Readers of JSON fields shared by every record read from the backend: a
// field of the wrong type or a required field that is missing raises an
// AppException naming the key.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace base::json {

// The text form of any value: a text as it is, a number by its digits (a
// whole number without a fraction), true or false, a list or map as compact
// JSON; none for a missing or null value.
std::optional<QString> textForm(const QJsonValue& value);
// The text form of a field; the text "null" when it is missing or null.
QString textFormOf(const QJsonObject& json, const QString& key);
// The text form of a field; none when it is missing or null.
std::optional<QString> optionalTextForm(const QJsonObject& json, const QString& key);

// A required text.
QString requireText(const QJsonObject& json, const QString& key);
// An optional text: none when missing or null.
std::optional<QString> optionalText(const QJsonObject& json, const QString& key);
// Any value turned into text, for columns read loosely: a text as it is, a
// number as its shortest decimal text (5, 2.5), a boolean as "true" or
// "false", an object or array as compact JSON; none when missing or null.
std::optional<QString> looseText(const QJsonValue& value);
std::optional<QString> looseText(const QJsonObject& json, const QString& key);
// A map or list as compact JSON text, as console lines show rows.
QString compactText(const QJsonObject& json);
QString compactText(const QJsonArray& array);
// A list of texts: empty when missing or null; every element must be a text.
QStringList textList(const QJsonObject& json, const QString& key);
// A list of texts: none when missing or null; every element must be a text.
std::optional<QStringList> optionalTextList(const QJsonObject& json, const QString& key);
// A whole number: none when missing or null.
std::optional<qint64> optionalInteger(const QJsonObject& json, const QString& key);
qint64 integerOr(const QJsonObject& json, const QString& key, qint64 fallback);
// A list of whole numbers: none when missing or null.
std::optional<QList<int>> optionalIntegerList(const QJsonObject& json, const QString& key);
// Any number: none when missing or null.
std::optional<double> optionalNumber(const QJsonObject& json, const QString& key);
double numberOr(const QJsonObject& json, const QString& key, double fallback);
bool boolOr(const QJsonObject& json, const QString& key, bool fallback);
// A required JSON object.
QJsonObject requireObject(const QJsonObject& json, const QString& key);
// An optional JSON object: none when missing or null.
std::optional<QJsonObject> optionalObject(const QJsonObject& json, const QString& key);

// ISO-8601: a text with "Z" or an offset gives a UTC time, one without gives a
// local time. Fractions of a second of any length are accepted.
std::optional<QDateTime> parseIsoDateTime(const QString& text);
// A required date-time field.
QDateTime requireDateTime(const QJsonObject& json, const QString& key);
// An optional date-time field: none when missing or null; other values must parse.
std::optional<QDateTime> optionalDateTime(const QJsonObject& json, const QString& key);
// The ISO-8601 text of a time: local without a suffix, UTC with "Z".
QString isoText(const QDateTime& time);
// The device's local time now, as ISO-8601 text without a zone suffix.
QString localNowIso();

} // namespace base::json
