/*
 * Converts shilling amounts between JSON numbers, decimal text and qint64 cents, and formats them,
 * keeping all arithmetic in integer cents. Rounding is half away from zero in roundedDivision
 * (tax, whole shillings), in llround (JSON numbers) and in parseDecimal's check of the third
 * decimal digit.
 */
#include "core/models/money.h"

#include "platform/base/app_exception.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace money {

namespace {
// `numerator / denominator` rounded half away from zero.
qint64 roundedDivision(qint64 numerator, qint64 denominator) {
    // Works on the magnitude so that negatives round symmetrically: 40496/100 gives 405 and
    // -40496/100 gives -405. The denominator must be positive.
    const qint64 magnitude = (std::llabs(numerator) + denominator / 2) / denominator;
    return numerator < 0 ? -magnitude : magnitude;
}
} // namespace

// Example: 2531 cents gives 40496, which divides to 405 cents of tax.
qint64 taxOf(qint64 cents) { return roundedDivision(cents * 16, 100); }

qint64 centsOf(const QJsonValue& value, const QString& key) {
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw base::AppException(QStringLiteral("\"%1\" is not a number").arg(key));
    // Example: 1234.5 becomes 123450 cents.
    return qint64(std::llround(value.toDouble() * 100.0));
}

qint64 requireCents(const QJsonObject& json, const QString& key) { return centsOf(json.value(key), key); }

std::optional<qint64> optionalCents(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    // Only a missing key or null yields none; a text or other non-number still raises through
    // centsOf.
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return centsOf(value, key);
}

qint64 centsOr(const QJsonObject& json, const QString& key, qint64 fallback) {
    return optionalCents(json, key).value_or(fallback);
}

double toDouble(qint64 cents) { return double(cents) / 100.0; }

QJsonValue toJson(qint64 cents) { return QJsonValue(toDouble(cents)); }

std::optional<qint64> parseDecimal(const QString& text) {
    // One to twelve integer digits are required, so ".5" and "1,000" fail, while a trailing point
    // ("20.") is accepted.
    static const QRegularExpression decimal(QStringLiteral("^([+-]?)(\\d{1,12})(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = decimal.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QString fraction = m.captured(3);
    qint64 cents = m.captured(2).toLongLong() * 100;
    if (!fraction.isEmpty()) {
        // Cents from the first two digits; the third decides the rounding.
        const QString padded = (fraction + QStringLiteral("000")).left(3);
        // "1234.567" gives 123400 + 56 + 1 = 123457, and "0.5" pads to "500" for 50.
        cents += padded.left(2).toInt() + (padded.at(2) >= QLatin1Char('5') ? 1 : 0);
    }
    return m.captured(1) == QLatin1String("-") ? -cents : cents;
}

QString twoDecimals(qint64 cents) {
    const qint64 magnitude = std::llabs(cents);
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// 150 cents gives 2, -150 gives -2 and 149 gives 1.
QString wholeShillings(qint64 cents) { return QString::number(roundedDivision(cents, 100)); }

} // namespace money
