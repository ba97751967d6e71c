/*
 * Typed readers for fields of a JSON object that throw base::AppException naming the key and the
 * reason when a value does not fit. Required readers treat a missing or null field as an error;
 * the optional and fallback readers turn missing or null into nullopt or the given fallback but
 * still throw when a present value has another type. Integers must be JSON numbers that are finite
 * and whole.
 */
#include "core/widgets/json_read.h"

#include "platform/base/app_exception.h"

#include <QJsonArray>

#include <cmath>

namespace jsonread {
namespace {

// Example: key "age" with reason "missing" gives "Invalid value for 'age': missing". Being
// noreturn lets numberOr end without a return after calling it.
[[noreturn]] void fail(const QString& key, const QString& what) {
    throw base::AppException(QStringLiteral("Invalid value for '%1': %2").arg(key, what));
}

// 3.0 passes and 3.5 fails; the isfinite check is needed because floor of infinity equals infinity
// and would otherwise pass.
bool isWholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d;
}

} // namespace

QString requiredText(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    // The message separates an absent or null field from one holding another type, such as a
    // number.
    if (!v.isString()) fail(key, v.isUndefined() || v.isNull() ? QStringLiteral("missing") : QStringLiteral("not a text"));
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) fail(key, QStringLiteral("not a text"));
    return v.toString();
}

QDateTime requiredDateTime(const QJsonObject& row, const QString& key) {
    const QString text = requiredText(row, key);
    // Tries the form with milliseconds first, then plain ISO; only when both fail is the field
    // rejected.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) fail(key, QStringLiteral("not a date-time"));
    return dt;
}

std::optional<qint64> optionalInteger(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!isWholeNumber(v)) fail(key, QStringLiteral("not an integer"));
    return qint64(v.toDouble());
}

qint64 integerOr(const QJsonObject& row, const QString& key, qint64 fallback) {
    // Only a missing or null field yields the fallback; a present 2.5 still throws.
    return optionalInteger(row, key).value_or(fallback);
}

double numberOr(const QJsonObject& row, const QString& key, double fallback) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    // Any JSON number is accepted, fractions included, but a numeric string such as "3" throws.
    if (v.isDouble()) return v.toDouble();
    fail(key, QStringLiteral("not a number"));
}

bool boolOr(const QJsonObject& row, const QString& key, bool fallback) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isBool()) fail(key, QStringLiteral("not a bool"));
    return v.toBool();
}

std::optional<QStringList> optionalTextList(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isArray()) fail(key, QStringLiteral("not a list"));
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        // One bad element fails the whole field; an empty array yields an empty list, not nullopt.
        if (!e.isString()) fail(key, QStringLiteral("an element is not a text"));
        out.append(e.toString());
    }
    return out;
}

std::optional<QList<int>> optionalIntegerList(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isArray()) fail(key, QStringLiteral("not a list"));
    QList<int> out;
    for (const QJsonValue& e : v.toArray()) {
        if (!isWholeNumber(e)) fail(key, QStringLiteral("an element is not an integer"));
        out.append(int(e.toDouble()));
    }
    return out;
}

} // namespace jsonread
