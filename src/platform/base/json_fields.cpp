/*
 * Reads typed fields of a QJsonObject. Each reader looks up the key once. A missing or null value
 * gives none, an empty list or the fallback, as each function chooses. A present value of the
 * wrong type throws the AppException built by typeError, naming the key. The optional readers
 * reject null first and then delegate to their required counterparts. The text-form helpers turn a
 * value of any type into text instead of rejecting it. parseIsoDateTime turns an ISO-8601 string
 * into a QDateTime, and isoText writes one back.
 */
#include "platform/base/json_fields.h"

#include "platform/base/app_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace base::json {

namespace {
// Returned rather than thrown, so each caller writes the throw. Example message: "price" is not a
// number, with the key in quotes.
base::AppException typeError(const QString& key, const QString& expected) {
    return base::AppException(QStringLiteral("\"%1\" is not %2").arg(key, expected));
}
} // namespace

std::optional<QString> textForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // A whole value whose magnitude is below 9e15 (under 2^53, so it is exact and fits qint64)
        // is written as integer digits: 3.0 gives "3". Other values get 17 significant digits, so
        // 0.1 gives "0.10000000000000001".
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::nullopt;
    }
    return std::nullopt;
}

QString textFormOf(const QJsonObject& json, const QString& key) {
    // A missing or null field and a text field holding "null" give the same result.
    return textForm(json.value(key)).value_or(QStringLiteral("null"));
}

std::optional<QString> optionalTextForm(const QJsonObject& json, const QString& key) {
    return textForm(json.value(key));
}

QString requireText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isString()) throw typeError(key, QStringLiteral("a text"));
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw typeError(key, QStringLiteral("a text"));
    return value.toString();
}

std::optional<QString> looseText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null: return std::nullopt;
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
        // Unlike textForm, a fractional number gets its shortest round-trip text, so 0.1 gives
        // "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object: return compactText(value.toObject());
    case QJsonValue::Array: return compactText(value.toArray());
    }
    return std::nullopt;
}

std::optional<QString> looseText(const QJsonObject& json, const QString& key) { return looseText(json.value(key)); }

QString compactText(const QJsonObject& json) {
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QString compactText(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QStringList textList(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    // Any element that is not a text rejects the whole list; no partial list is returned.
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isArray()) throw typeError(key, QStringLiteral("a list of texts"));
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString()) throw typeError(key, QStringLiteral("a list of texts"));
        list << element.toString();
    }
    return list;
}

std::optional<QStringList> optionalTextList(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return textList(json, key);
}

namespace {
bool isWholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    // 2.0 counts as whole and 2.5 does not. A value given as text, such as "2", is never accepted.
    return std::isfinite(d) && std::floor(d) == d;
}
} // namespace

std::optional<qint64> optionalInteger(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!isWholeNumber(value)) throw typeError(key, QStringLiteral("a whole number"));
    return qint64(value.toDouble());
}

qint64 integerOr(const QJsonObject& json, const QString& key, qint64 fallback) {
    return optionalInteger(json, key).value_or(fallback);
}

std::optional<QList<int>> optionalIntegerList(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isArray()) throw typeError(key, QStringLiteral("a list of whole numbers"));
    QList<int> list;
    for (const QJsonValue& element : value.toArray()) {
        if (!isWholeNumber(element)) throw typeError(key, QStringLiteral("a list of whole numbers"));
        list << int(element.toDouble());
    }
    return list;
}

std::optional<double> optionalNumber(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // Only JSON numbers are accepted; a number written as text, such as "5", throws.
    if (!value.isDouble()) throw typeError(key, QStringLiteral("a number"));
    return value.toDouble();
}

double numberOr(const QJsonObject& json, const QString& key, double fallback) {
    return optionalNumber(json, key).value_or(fallback);
}

QJsonObject requireObject(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isObject()) throw typeError(key, QStringLiteral("an object"));
    return value.toObject();
}

std::optional<QJsonObject> optionalObject(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return requireObject(json, key);
}

bool boolOr(const QJsonObject& json, const QString& key, bool fallback) {
    const QJsonValue value = json.value(key);
    // Only JSON true or false are accepted; 0, 1 or the text "true" throw.
    if (value.isUndefined() || value.isNull()) return fallback;
    if (!value.isBool()) throw typeError(key, QStringLiteral("a boolean"));
    return value.toBool();
}

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    // date [T or space] time [.fraction] [Z | ±hh[:mm]]
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    // Leading and trailing spaces are trimmed first. Capture 1 is the date, 2 is hh:mm or
    // hh:mm:ss, 3 is the fraction digits and 4 is the zone. A date with no time is allowed and
    // gets midnight.
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    QTime time(0, 0);
    if (!m.captured(2).isEmpty()) {
        QString clock = m.captured(2);
        // "09:30" becomes "09:30:00", so one format parses both clock forms.
        if (clock.size() == 5) clock += QStringLiteral(":00");
        time = QTime::fromString(clock, QStringLiteral("HH:mm:ss"));
        // Out-of-range values such as "25:00" match the pattern but give an invalid QTime.
        if (!time.isValid()) return std::nullopt;
        const QString fraction = m.captured(3);
        // The fraction is padded and then cut to three digits. "5" becomes "500", which is 500 ms.
        // "123456" becomes "123", which is 123 ms: extra digits are dropped, not rounded.
        if (!fraction.isEmpty()) time = time.addMSecs((fraction + QStringLiteral("00")).left(3).toInt());
    }
    // A date that matches the pattern but does not exist, such as February 30, gives an invalid
    // QDate and so none.
    if (!date.isValid()) return std::nullopt;
    const QString zone = m.captured(4);
    if (zone.isEmpty()) return QDateTime(date, time, Qt::LocalTime);
    int offset = 0;
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        // "+05:30" and "+0530" both become the digits "0530", which is 5 h 30 min. "+05" alone is
        // 5 h 0 min.
        const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59) return std::nullopt;
        // For "+05:30": (5*60 + 30) * 60 = 19800 seconds east; a leading '-' makes it -19800.
        offset = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    // The wall time is shifted to UTC: 10:00 at +02:00 becomes 08:00 UTC.
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

QDateTime requireDateTime(const QJsonObject& json, const QString& key) {
    const QString text = requireText(json, key);
    const auto parsed = parseIsoDateTime(text);
    // The message quotes the rejected text as well as the key.
    if (!parsed) throw base::AppException(QStringLiteral("\"%1\" is not an ISO-8601 date-time: %2").arg(key, text));
    return *parsed;
}

std::optional<QDateTime> optionalDateTime(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // A present value that is not a text still throws, through requireText.
    return requireDateTime(json, key);
}

QString isoText(const QDateTime& time) {
    // An invalid time gives empty text.
    if (!time.isValid()) return {};
    // Local times keep their wall clock time and have no suffix. Times in any other spec are
    // converted to UTC and end in "Z", with milliseconds in both forms.
    if (time.timeSpec() == Qt::LocalTime) return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString localNowIso() {
    // Reads the system clock through QDateTime directly, not through Clock::now.
    return isoText(QDateTime::currentDateTime());
}

} // namespace base::json
