/*
 * Turns error answers of the auth service and the REST endpoint into exception objects. Both
 * parsers read the body as JSON. A body that is not a JSON object falls back to its first 500
 * bytes as text, or to a generic line naming the status when that text is blank. The auth parser
 * tries several message and code fields in turn and can take the code from a header. The REST
 * parser turns its fields into text whatever their JSON type.
 */
#include "platform/supabase/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QJsonObject>

namespace supa::detail {

namespace {

QString textOf(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isNull() || v.isUndefined()) return {};
    // This gives the shortest text that reads back to the same double, e.g. 42.0 gives "42" and
    // 0.1 gives "0.1".
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Objects and arrays (PostgREST's ambiguity details) keep their JSON text.
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

QString fallbackMessage(int status, const QByteArray& body) {
    // Only the first 500 bytes are kept, so a long body cannot produce a huge message.
    const QString text = QString::fromUtf8(body.left(500)).trimmed();
    if (!text.isEmpty()) return text;
    return QStringLiteral("HTTP error %1").arg(status);
}

} // namespace

AuthException parseAuthError(int status, const QByteArray& body, const QByteArray& errorCodeHeader) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        return AuthException(fallbackMessage(status, body), status, QString::fromUtf8(errorCodeHeader));
    }
    const QJsonObject o = doc.object();
    QString message;
    // The first non-empty string wins, so "msg" takes precedence over "message"; an "error" field
    // holding an object is skipped here.
    for (const char* key : {"msg", "message", "error_description", "error"}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString() && !v.toString().isEmpty()) {
            message = v.toString();
            break;
        }
    }
    if (message.isEmpty()) message = fallbackMessage(status, body);

    QString code;
    // Codes in the body outrank the header, and the OAuth-style "error" string is used only when
    // nothing else names a code.
    if (o.value(QStringLiteral("code")).isString()) code = o.value(QStringLiteral("code")).toString();
    else if (o.value(QStringLiteral("error_code")).isString()) code = o.value(QStringLiteral("error_code")).toString();
    else if (!errorCodeHeader.isEmpty()) code = QString::fromUtf8(errorCodeHeader);
    else if (o.value(QStringLiteral("error")).isString()) code = o.value(QStringLiteral("error")).toString();
    return AuthException(message, status, code);
}

PostgrestException parsePostgrestError(int status, const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return PostgrestException(fallbackMessage(status, body), {}, {}, {}, status);
    const QJsonObject o = doc.object();
    // textOf keeps non-string fields, so a numeric or object "details" still reaches the exception
    // as text.
    QString message = textOf(o.value(QStringLiteral("message")));
    if (message.isEmpty()) message = fallbackMessage(status, body);
    return PostgrestException(message, textOf(o.value(QStringLiteral("code"))),
                              textOf(o.value(QStringLiteral("details"))),
                              textOf(o.value(QStringLiteral("hint"))), status);
}

} // namespace supa::detail
