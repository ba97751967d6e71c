#pragma once
// Shillings as whole cents. Every amount the store and the cart handle is an
// integer number of cents, so sums and the tax never drift; JSON carries the
// amount as a number with at most two decimals.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace money {

// 16 % of `cents`, rounded once to the cent, half away from zero.
qint64 taxOf(qint64 cents);

// The amount of a JSON number, rounded to the cent. A value that is not a
// finite number raises an AppException naming `key`.
qint64 centsOf(const QJsonValue& value, const QString& key);
qint64 requireCents(const QJsonObject& json, const QString& key);
std::optional<qint64> optionalCents(const QJsonObject& json, const QString& key);
qint64 centsOr(const QJsonObject& json, const QString& key, qint64 fallback);

// The amount as a JSON number (1234.5 for 123450 cents).
QJsonValue toJson(qint64 cents);
double toDouble(qint64 cents);
// The amount in cents of a decimal text ("1234.5", " 20 "), rounded to the
// cent; none when the text is not a plain decimal number.
std::optional<qint64> parseDecimal(const QString& text);

// "1234.50": two decimals, a point, no grouping.
QString twoDecimals(qint64 cents);
// "1235": whole shillings, rounded half away from zero, no grouping.
QString wholeShillings(qint64 cents);
// "TZS 1234.50" and "TZS 1235".
inline QString tzs(qint64 cents) { return QStringLiteral("TZS ") + twoDecimals(cents); }
inline QString tzsWhole(qint64 cents) { return QStringLiteral("TZS ") + wholeShillings(cents); }

} // namespace money
