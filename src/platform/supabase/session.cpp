/*
 * Reads and writes the JSON of the auth service's user and session objects and works out when a
 * session expires. Session::fromJson fills in whichever of expires_at and expires_in is missing,
 * taking the expiry from the access token's exp claim through jwtExpiry when it can. toJson writes
 * both fields back, so a stored session reads again without being recomputed.
 */
#include "platform/supabase/session.h"

#include "platform/supabase/errors.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace supa {

User User::fromJson(const QJsonObject& json) {
    User user;
    user.id = json.value(QStringLiteral("id")).toString();
    // An absent or non-string id reads as empty, so both cases fail here; every other field falls
    // back to empty instead.
    if (user.id.isEmpty()) throw SupabaseException(QStringLiteral("The auth answer has no user id"));
    user.email = json.value(QStringLiteral("email")).toString();
    user.userMetadata = json.value(QStringLiteral("user_metadata")).toObject();
    user.appMetadata = json.value(QStringLiteral("app_metadata")).toObject();
    user.createdAt = json.value(QStringLiteral("created_at")).toString();
    const QJsonValue updated = json.value(QStringLiteral("updated_at"));
    // A null, non-string or empty updated_at leaves updatedAt unset, so toJson omits the key
    // rather than writing an empty text.
    if (updated.isString() && !updated.toString().isEmpty()) user.updatedAt = updated.toString();
    return user;
}

QJsonObject User::toJson() const {
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("email"), email},
        {QStringLiteral("app_metadata"), appMetadata},
        {QStringLiteral("user_metadata"), userMetadata},
        {QStringLiteral("created_at"), createdAt},
    };
    if (updatedAt) json.insert(QStringLiteral("updated_at"), *updatedAt);
    return json;
}

bool Session::looksLikeSession(const QJsonObject& json) {
    // Checks only presence and type; expires_in may hold any JSON value here.
    return json.value(QStringLiteral("access_token")).isString() &&
           json.value(QStringLiteral("refresh_token")).isString() &&
           json.contains(QStringLiteral("expires_in"));
}

Session Session::fromJson(const QJsonObject& json, qint64 nowSecs) {
    Session s;
    s.accessToken = json.value(QStringLiteral("access_token")).toString();
    s.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    if (s.accessToken.isEmpty() || s.refreshToken.isEmpty())
        throw SupabaseException(QStringLiteral("The auth answer holds no session"));
    const QString type = json.value(QStringLiteral("token_type")).toString();
    if (!type.isEmpty()) s.tokenType = type;
    // toInteger(0) gives 0 for a missing or non-integral value, which the steps below treat as
    // unknown.
    s.expiresIn = json.value(QStringLiteral("expires_in")).toInteger(0);
    s.expiresAt = json.value(QStringLiteral("expires_at")).toInteger(0);
    // The fallbacks run in this order: the token's exp claim, then now plus expires_in, then now
    // plus 3600. Example: no expires_at, an unreadable token and expires_in 0 give expiresAt = now
    // + 3600, and the next line then sets expiresIn to 3600.
    if (s.expiresAt <= 0) {
        if (const auto exp = jwtExpiry(s.accessToken)) s.expiresAt = *exp;
        else s.expiresAt = nowSecs + (s.expiresIn > 0 ? s.expiresIn : 3600);
    }
    // An expiry already in the past gives 0, not a negative lifetime.
    if (s.expiresIn <= 0) s.expiresIn = std::max<qint64>(0, s.expiresAt - nowSecs);
    const QJsonValue user = json.value(QStringLiteral("user"));
    if (!user.isObject()) throw SupabaseException(QStringLiteral("The auth answer holds no user"));
    s.user = User::fromJson(user.toObject());
    return s;
}

QJsonObject Session::toJson() const {
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), user.toJson()},
    };
}

qint64 Session::expiryMarginSecs() const {
    // Example: a lifetime of 3600 s gives 900, clamped to 30. A lifetime of 60 s gives 15. A
    // lifetime of 0 gives 0, so that session counts as expiring only at expiresAt.
    return std::clamp<qint64>(expiresIn / 4, 0, 30);
}

std::optional<qint64> jwtExpiry(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    // A JWT has three dot-separated parts; the middle one is the claims object in base64url.
    if (parts.size() != 3) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Decoding errors abort instead of yielding partial bytes. Text that is not a JSON object
    // yields an empty object, and its missing exp ends in none below.
    if (!decoded) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    const QJsonValue exp = doc.object().value(QStringLiteral("exp"));
    if (!exp.isDouble()) return std::nullopt;
    // JSON numbers are doubles; a fractional exp is truncated toward zero.
    return static_cast<qint64>(exp.toDouble());
}

} // namespace supa
