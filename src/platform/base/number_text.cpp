/*
 * fixedText prints the exact decimal expansion of the magnitude and rounds that digit string by
 * hand. realText starts from Qt's shortest round-trip text and reshapes it. Neither uses the
 * system locale, and both send values that are not finite to notFiniteText.
 */
#include "platform/base/number_text.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <vector>

namespace base {

namespace {
QString notFiniteText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}
} // namespace

QString fixedText(double value, int decimals) {
    if (!std::isfinite(value)) return notFiniteText(value);
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    // Zero and negative zero count as not negative. Any other negative value gets its sign back
    // only if the rounded text is not all zeros.
    const bool negative = std::signbit(value) && value != 0.0;
    const double magnitude = std::fabs(value);

    // A double's exact decimal expansion ends within 1074 fraction digits;
    // printing that many gives the exact value, so the digit after the last
    // kept one decides the rounding without any error of its own.
    constexpr int exactDigits = 1100;
    // The extra 330 characters hold the whole part; the largest double has 309 integer digits.
    std::vector<char> buffer(exactDigits + 330);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", exactDigits, magnitude);
    QByteArray digits(buffer.data());
    const qsizetype point = digits.indexOf('.');
    QByteArray whole = digits.left(point);
    QByteArray fraction = digits.mid(point + 1, decimals);
    // The first dropped digit decides. 0.125 with 2 decimals keeps "0" and "12"; the next digit is
    // '5', so it rounds up to "013", which gives "0.13". Working on the magnitude makes ties round
    // away from zero.
    const bool roundUp = digits.at(point + 1 + decimals) >= '5';

    QByteArray kept = whole + fraction;
    if (roundUp) {
        qsizetype i = kept.size() - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i < 0) kept.prepend('1');
        else kept[i] = char(kept[i] + 1);
    }
    QString text = QString::fromLatin1(kept.left(kept.size() - decimals));
    if (decimals > 0) text += QLatin1Char('.') + QString::fromLatin1(kept.right(decimals));
    bool allZero = true;
    for (const QChar c : text) {
        if (c != QLatin1Char('0') && c != QLatin1Char('.')) { allZero = false; break; }
    }
    // -0.001 with 2 decimals gives "0.00", not "-0.00".
    if (negative && !allZero) text.prepend(QLatin1Char('-'));
    return text;
}

QString realText(double value) {
    if (!std::isfinite(value)) return notFiniteText(value);
    const double magnitude = std::fabs(value);
    // Magnitudes of 1e21 or more, or below 1e-6, use exponent form; zero never does.
    if (magnitude != 0.0 && (magnitude >= 1e21 || magnitude < 1e-6)) {
        QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
        // "1e+21" and "1e-07" -> "1e+21" and "1e-7".
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const QChar sign = exponent.at(0);
        exponent = exponent.mid(1);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
        return mantissa + QLatin1Char('e') + sign + exponent;
    }
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // A whole value prints with no point, so 12 becomes "12" and then "12.0".
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    if (text == QStringLiteral("-0.0")) return QStringLiteral("-0.0");
    return text;
}

} // namespace base
