#pragma once
// `/auth/v1`: sign-up, the password and refresh-token grants (with refresh
// token rotation), reading and updating the signed-in user, and logout.
// Users, sessions and refresh tokens live in the `auth` schema. One instance
// per worker thread, on that worker's connection, so password hashing never
// runs on the event loop.

#include "server/http_server.h"
#include "server/pg.h"
#include "server/settings.h"

#include <QJsonObject>

namespace backend {

class AuthService {
public:
    AuthService(PgConnection& db, const Settings& settings, QString issuer);

    // `request.path` still carries the "/auth/v1" prefix.
    HttpResponse handle(const HttpRequest& request);
    // The answer to a client over the sign-in rate limit.
    static HttpResponse rateLimited(const HttpRequest& request);

private:
    struct Bearer {
        QJsonObject claims;
        QString userId;
        QString sessionId;
    };

    HttpResponse route(const HttpRequest& request);
    HttpResponse signup(const HttpRequest& request);
    HttpResponse token(const HttpRequest& request);
    HttpResponse passwordGrant(const QJsonObject& body);
    HttpResponse refreshGrant(const QJsonObject& body);
    HttpResponse getUser(const HttpRequest& request);
    HttpResponse updateUser(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);

    QJsonObject parseBody(const HttpRequest& request) const;
    Bearer requireBearer(const HttpRequest& request);
    void validatePassword(const QString& password) const;
    // The user object as the wire shows it; `passwordHash` receives the stored hash.
    QByteArray userJson(const QString& id, QJsonObject* appMeta = nullptr, QJsonObject* userMeta = nullptr,
                        QByteArray* passwordHash = nullptr, QString* email = nullptr);
    QByteArray issueSession(const QString& userId, const QString& sessionId, const QByteArray& parentHash,
                            QByteArray* refreshToken);
    QByteArray sessionJson(const QString& userId, const QString& sessionId, const QByteArray& refreshToken);
    void beginAuthTransaction();

    PgConnection& m_db;
    const Settings& m_settings;
    QString m_issuer;
};

} // namespace backend
