#pragma once
// The signed-in user and the session the auth service hands out.

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace supa {

struct User {
    QString id;
    QString email;              // empty when the user has none
    QJsonObject userMetadata;   // empty when the user has none
    QJsonObject appMetadata;
    QString createdAt;          // ISO-8601 text as the service gives it
    std::optional<QString> updatedAt;

    // Reads the service's user object; throws SupabaseException without an id.
    static User fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;   // lifetime in seconds as issued
    qint64 expiresAt = 0;   // Unix seconds
    User user;

    // Reads a session answer (or a stored session). Throws SupabaseException
    // when the tokens or the user are missing. Without `expires_at` the expiry
    // comes from the access token, else from `expires_in` counted from `nowSecs`.
    static Session fromJson(const QJsonObject& json, qint64 nowSecs);
    // Whether an answer of the service is a session (rather than a bare user).
    static bool looksLikeSession(const QJsonObject& json);
    QJsonObject toJson() const;

    // Seconds before expiry at which the session counts as expiring: a
    // quarter of its lifetime, at most 30 s.
    qint64 expiryMarginSecs() const;
    bool isExpiring(qint64 nowSecs) const { return nowSecs >= expiresAt - expiryMarginSecs(); }
};

// The `exp` claim of a JWT, or none when the token cannot be read.
std::optional<qint64> jwtExpiry(const QString& token);

} // namespace supa

Q_DECLARE_METATYPE(supa::Session)
