#pragma once
// Strict readers for backend rows: each throws base::AppException naming the
// key when the value is missing or of another type.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace jsonread {

QString requiredText(const QJsonObject& row, const QString& key);
std::optional<QString> optionalText(const QJsonObject& row, const QString& key);
QDateTime requiredDateTime(const QJsonObject& row, const QString& key);
std::optional<qint64> optionalInteger(const QJsonObject& row, const QString& key);
qint64 integerOr(const QJsonObject& row, const QString& key, qint64 fallback);
double numberOr(const QJsonObject& row, const QString& key, double fallback);
bool boolOr(const QJsonObject& row, const QString& key, bool fallback);
std::optional<QStringList> optionalTextList(const QJsonObject& row, const QString& key);
std::optional<QList<int>> optionalIntegerList(const QJsonObject& row, const QString& key);

} // namespace jsonread
