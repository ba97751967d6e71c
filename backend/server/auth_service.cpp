/*
 * Serves the /auth/v1 endpoints by turning each request into SQL on one connection and each
 * failure into a JSON error reply. handle() calls route(), which picks a handler by path and
 * method; handlers report problems by throwing AuthError or OAuthError, and handle() rolls back
 * the open transaction and builds the response from whatever was thrown. Handlers that touch the
 * auth schema first open a transaction through beginAuthTransaction(), directly or via
 * requireBearer(), and must COMMIT before returning, because a thrown error is the only path that
 * rolls back. Sign-in paths hand out sessions through issueSession(), which stores a hashed
 * refresh token and builds the reply with sessionJson() and userJson().
 */
#include "server/auth_service.h"

#include "server/crypto.h"
#include "server/json_writer.h"
#include "platform/base/console.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace backend {

namespace {

// Timestamps as RFC 3339 with microseconds and Z.
QByteArray ts(const QByteArray& column) {
    // Renders the column in UTC with microsecond precision and a literal T and Z, so every
    // timestamp in the JSON has one fixed shape; to_char of a NULL column is NULL, which lets the
    // optional() helper in userJson leave such keys out.
    return "to_char(" + column + " at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')";
}

// The error handlers throw: an HTTP status, a machine-readable code, a message, and extra keys
// that are merged into the body after the fixed ones; handle() turns it into a response through
// errorResponse().
struct AuthError {
    AuthError(int status, QByteArray code, QString message, QJsonObject extra = {})
        : status(status), code(std::move(code)), message(std::move(message)), extra(std::move(extra)) {}
    int status;
    QByteArray code;
    QString message;
    QJsonObject extra;
};

// OAuth-shaped error; handle() always answers it with status 400 and an error/error_description
// body, without the version header.
struct OAuthError {
    OAuthError(QByteArray error, QString description) : error(std::move(error)), description(std::move(description)) {}
    QByteArray error;
    QString description;
};

// Compares the header as raw bytes, so any value that sorts at or after the threshold selects the
// newer error shape; a missing header is empty and sorts before it.
bool versionedErrors(const HttpRequest& request) {
    return request.header("x-supabase-api-version") >= QByteArray("2024-01-01");
}

HttpResponse errorResponse(const HttpRequest& request, const AuthError& e) {
    HttpResponse response;
    // Newer shape: only code and message in the body, the status carried by the HTTP status alone,
    // and the version header echoed back. Older shape: numeric code, error_code and msg in the
    // body, plus the code in a response header.
    if (versionedErrors(request)) {
        JsonWriter body;
        body.add("code", QString::fromUtf8(e.code)).add("message", e.message);
        // Extra keys such as weak_password from validatePassword are appended after the fixed
        // keys.
        for (auto it = e.extra.begin(); it != e.extra.end(); ++it)
            body.add(it.key(), it.value());
        response = HttpResponse::json(e.status, body.finish());
        response.setHeader("X-Supabase-Api-Version", "2024-01-01");
    } else {
        JsonWriter body;
        body.add("code", e.status).add("error_code", QString::fromUtf8(e.code)).add("msg", e.message);
        for (auto it = e.extra.begin(); it != e.extra.end(); ++it)
            body.add(it.key(), it.value());
        response = HttpResponse::json(e.status, body.finish());
        response.setHeader("x-sb-error-code", e.code);
    }
    return response;
}

// Success replies echo the version header under the same condition as error replies, so a client
// sees the same headers on both.
HttpResponse okJson(const HttpRequest& request, int status, const QByteArray& body) {
    HttpResponse response = HttpResponse::json(status, body);
    if (versionedErrors(request))
        response.setHeader("X-Supabase-Api-Version", "2024-01-01");
    return response;
}

const QRegularExpression& emailPattern() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$"));
    return re;
}

QJsonObject parseJsonObject(const QByteArray& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // Bad text, an array or an empty column all yield an empty object instead of an error.
    if (!doc.isObject())
        return {};
    return doc.object();
}

} // namespace

AuthService::AuthService(PgConnection& db, const Settings& settings, QString issuer)
    : m_db(db), m_settings(settings), m_issuer(std::move(issuer)) {}

HttpResponse AuthService::route(const HttpRequest& request) {
    // Removes the prefix by its length without checking it, so /auth/v1/user becomes /user.
    const QString path = request.path.mid(QStringLiteral("/auth/v1").size());
    if (path == "/signup" && request.method == "POST")
        return signup(request);
    if (path == "/token" && request.method == "POST")
        return token(request);
    if (path == "/user" && request.method == "GET")
        return getUser(request);
    if (path == "/user" && request.method == "PUT")
        return updateUser(request);
    if (path == "/logout" && request.method == "POST")
        return logout(request);
    // A known path with another method gets 405, anything else 404; both are thrown and become
    // error responses in handle().
    if (path == "/signup" || path == "/token" || path == "/user" || path == "/logout")
        throw AuthError{405, "method_not_allowed", "Method not allowed"};
    throw AuthError{404, "not_found", "Not found"};
}

HttpResponse AuthService::handle(const HttpRequest& request) {
    // The inner try only retries database failures; anything thrown by the retry, or by a first
    // attempt that is not retried, falls to the outer handlers.
    try {
        try {
            return route(request);
        } catch (const PgError& e) {
            // A connection the database dropped (a restart) before it ran
            // anything of ours: once more on a fresh one.
            if (!e.nothingRan)
                throw;
            // Clears whatever transaction state the dropped connection left, then runs the whole
            // request once more from the start; a second failure is not retried.
            m_db.rollbackQuietly();
            return route(request);
        }
    } catch (const AuthError& e) {
        // Each outer handler rolls back first, because handlers leave their transaction open when
        // they throw.
        m_db.rollbackQuietly();
        return errorResponse(request, e);
    } catch (const OAuthError& e) {
        m_db.rollbackQuietly();
        JsonWriter body;
        body.add("error", QString::fromUtf8(e.error)).add("error_description", e.description);
        return HttpResponse::json(400, body.finish());
    } catch (const PgError& e) {
        m_db.rollbackQuietly();
        // SQLSTATE class 08 (connection exception), class 53 (insufficient resources) and 57P01
        // (admin shutdown) count as the database being unavailable and give 503 with the server's
        // message; any other database error gives 500 with a generic message, and the detail goes
        // only to the console.
        const bool unavailable = e.sqlstate.startsWith("08") || e.sqlstate.startsWith("53") || e.sqlstate == "57P01";
        base::consolePrint(QStringLiteral("auth: database error ") + QString::fromUtf8(e.sqlstate + " " + e.message));
        return errorResponse(request, AuthError{unavailable ? 503 : 500, "unexpected_failure",
                                                QString::fromUtf8(unavailable ? e.message : "Database error")});
    } catch (const std::exception&) {
        m_db.rollbackQuietly();
        // Any other exception becomes a generic 500 in the current error shape.
        return errorResponse(request, AuthError{500, "unexpected_failure", "Unexpected failure"});
    }
}

QJsonObject AuthService::parseBody(const HttpRequest& request) const {
    QJsonParseError parseError;
    // An empty body parses as {}, so endpoints whose fields are all optional accept a request with
    // no body.
    const QJsonDocument doc = QJsonDocument::fromJson(request.body.isEmpty() ? "{}" : request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw AuthError{400, "bad_json", "Could not parse request body as JSON: " + parseError.errorString()};
    // Valid JSON that is not an object, such as [] or 5, is still refused.
    if (!doc.isObject())
        throw AuthError{400, "bad_json", "Could not parse request body as JSON: expected an object"};
    return doc.object();
}

void AuthService::beginAuthTransaction() {
    // Both statements go in one pipeline; set_config with true is local to the transaction, so the
    // role and the statement timeout last only until COMMIT or rollback.
    m_db.pipeline({{"BEGIN", {}},
                   {"SELECT set_config('role', 'auth_admin', true), set_config('statement_timeout', $1, true)",
                    {QByteArray::number(m_settings.statementTimeoutMs)}}});
}

HttpResponse AuthService::rateLimited(const HttpRequest& request) {
    return errorResponse(request, AuthError{429, "over_request_rate_limit", "Request rate limit reached"});
}

void AuthService::validatePassword(const QString& password) const {
    // The upper limit counts UTF-8 bytes, not characters: 40 copies of é are 80 bytes and are
    // refused. The lower limit counts QString UTF-16 units, so six ASCII characters pass.
    if (password.toUtf8().size() > 72)
        throw AuthError{400, "validation_failed", "Password cannot be longer than 72 characters"};
    if (password.size() < 6) {
        QJsonObject weak;
        weak["reasons"] = QJsonArray{"length"};
        QJsonObject extra;
        extra["weak_password"] = weak;
        throw AuthError{422, "weak_password", "Password should be at least 6 characters.", extra};
    }
}

QByteArray AuthService::userJson(const QString& id, QJsonObject* appMeta, QJsonObject* userMeta,
                                 QByteArray* passwordHash, QString* email) {
    // One query returns the user row plus its identities aggregated into a JSON array ordered by
    // creation ('[]' when none). Columns: 0-3 id, aud, role, email; 4 email_confirmed_at; 5
    // confirmation_sent_at; 6 last_sign_in_at; 7 new_email; 8 email_change_sent_at; 9-10 metadata
    // text; 11-12 created/updated; 13 banned_until; 14 is_anonymous; 15 password hash; 16
    // identities.
    const QByteArray sql =
        "SELECT u.id, u.aud, u.role, u.email, " + ts("u.email_confirmed_at") + ", " + ts("u.confirmation_sent_at") +
        ", " + ts("u.last_sign_in_at") + ", u.new_email, " + ts("u.email_change_sent_at") +
        ", u.raw_app_meta_data::text, u.raw_user_meta_data::text, " + ts("u.created_at") + ", " + ts("u.updated_at") +
        ", " + ts("u.banned_until") + ", u.is_anonymous, u.encrypted_password, "
        "(SELECT coalesce(json_agg(json_build_object('identity_id', i.id, 'id', i.provider_id, 'user_id', i.user_id, "
        "'identity_data', i.identity_data, 'provider', i.provider, 'last_sign_in_at', " +
        ts("i.last_sign_in_at") + ", 'created_at', " + ts("i.created_at") + ", 'updated_at', " + ts("i.updated_at") +
        ", 'email', i.identity_data->>'email') ORDER BY i.created_at), '[]') FROM auth.identities i "
        "WHERE i.user_id = u.id)::text FROM auth.users u WHERE u.id = $1";
    const PgResult r = m_db.exec(sql, {id.toUtf8()});
    // An unknown id gives 403 with the same code requireBearer uses for a missing user.
    if (r.rows() != 1)
        throw AuthError{403, "user_not_found", "User from sub claim in JWT does not exist"};
    JsonWriter w;
    // A NULL column leaves its key out of the object instead of writing null.
    auto optional = [&](const char* key, int column) {
        if (!r.isNull(0, column))
            w.add(key, r.text(0, column));
    };
    w.add("id", r.text(0, 0)).add("aud", r.text(0, 1)).add("role", r.text(0, 2)).add("email", r.text(0, 3));
    optional("email_confirmed_at", 4);
    w.add("phone", "");
    optional("confirmation_sent_at", 5);
    // confirmed_at repeats email_confirmed_at from column 4.
    optional("confirmed_at", 4);
    optional("new_email", 7);
    optional("email_change_sent_at", 8);
    optional("last_sign_in_at", 6);
    // The metadata and identities columns are already JSON text from the database and are spliced
    // in without being parsed again.
    w.raw("app_metadata", r.value(0, 9)).raw("user_metadata", r.value(0, 10)).raw("identities", r.value(0, 16));
    w.add("created_at", r.text(0, 11)).add("updated_at", r.text(0, 12));
    optional("banned_until", 13);
    // PostgreSQL sends booleans as the text "t" or "f".
    w.add("is_anonymous", r.value(0, 14) == "t");
    // Every out-parameter is optional: sessionJson asks for the metadata and email, and updateUser
    // asks only for the hash.
    if (appMeta)
        *appMeta = parseJsonObject(r.value(0, 9));
    if (userMeta)
        *userMeta = parseJsonObject(r.value(0, 10));
    if (passwordHash)
        *passwordHash = r.value(0, 15);
    if (email)
        *email = r.text(0, 3);
    return w.finish();
}

QByteArray AuthService::issueSession(const QString& userId, const QString& sessionId, const QByteArray& parentHash,
                                     QByteArray* refreshToken) {
    *refreshToken = base64Url(randomBytes(24));
    m_db.exec("INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id, parent) VALUES ($1, $2, $3, $4)",
              {sha256Hex(*refreshToken), userId.toUtf8(), sessionId.toUtf8(),
               parentHash.isEmpty() ? PgParam() : PgParam(parentHash)});
    m_db.exec("UPDATE auth.sessions SET updated_at = now() WHERE id = $1", {sessionId.toUtf8()});
    return sessionJson(userId, sessionId, *refreshToken);
}

QByteArray AuthService::sessionJson(const QString& userId, const QString& sessionId, const QByteArray& refreshToken) {
    QJsonObject appMeta, userMeta;
    QString email;
    const QByteArray user = userJson(userId, &appMeta, &userMeta, nullptr, &email);
    // With jwtExpirySeconds 3600 and now 1000, exp and expires_at are 4600 and expires_in is 3600.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 expiresAt = now + m_settings.jwtExpirySeconds;
    QJsonObject claims;
    claims["iss"] = m_issuer;
    claims["sub"] = userId;
    // aud, role and aal are fixed, and amr always records a password sign-in at the issue time,
    // including for tokens issued by a refresh.
    claims["aud"] = "authenticated";
    claims["exp"] = expiresAt;
    claims["iat"] = now;
    claims["email"] = email;
    claims["phone"] = "";
    claims["app_metadata"] = appMeta;
    claims["user_metadata"] = userMeta;
    claims["role"] = "authenticated";
    claims["aal"] = "aal1";
    claims["amr"] = QJsonArray{QJsonObject{{"method", "password"}, {"timestamp", now}}};
    claims["session_id"] = sessionId;
    claims["is_anonymous"] = false;
    JsonWriter w;
    // Signed with the same secret that requireBearer verifies against.
    w.add("access_token", QString::fromLatin1(signJwt(claims, m_settings.jwtSecret)))
        .add("token_type", "bearer")
        .add("expires_in", m_settings.jwtExpirySeconds)
        .add("expires_at", expiresAt)
        .add("refresh_token", QString::fromLatin1(refreshToken))
        .raw("user", user);
    return w.finish();
}

HttpResponse AuthService::signup(const HttpRequest& request) {
    const QJsonObject body = parseBody(request);
    // The address is trimmed and lowercased before validation and storage, and lookups compare
    // lower(email), so addresses that differ only in case match the same user.
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    const QJsonValue data = body.value("data");
    if (email.isEmpty())
        throw AuthError{400, "validation_failed", "To signup, please provide your email"};
    if (!emailPattern().match(email).hasMatch() || email.size() > 255)
        throw AuthError{400, "validation_failed", "Unable to validate email address: invalid format"};
    if (password.isEmpty())
        throw AuthError{400, "validation_failed", "Signup requires a valid password"};
    validatePassword(password);
    // data may be missing or null, in which case {} is stored, or an object; any other JSON type
    // is refused.
    if (!data.isUndefined() && !data.isNull() && !data.isObject())
        throw AuthError{400, "validation_failed", "User metadata must be an object"};
    const QByteArray metadata = jsonText(data.isObject() ? data : QJsonObject());

    // Everything from here to COMMIT runs in one transaction under the auth_admin role.
    beginAuthTransaction();
    // With no settings row the flag reads false, so new users are confirmed at once.
    const bool confirmEmail = m_db.exec("SELECT coalesce((SELECT confirm_email FROM auth.settings), false)").value(0, 0) == "t";
    // FOR UPDATE locks an existing row, so a concurrent sign-up for the same address waits until
    // this transaction ends.
    const PgResult existing = m_db.exec(
        "SELECT id, email_confirmed_at IS NOT NULL FROM auth.users WHERE lower(email) = $1 FOR UPDATE",
        {email.toUtf8()});
    if (existing.rows() == 1) {
        const QString id = existing.text(0, 0);
        const bool confirmed = existing.value(0, 1) == "t";
        // Without the confirmation flow, a duplicate address is reported openly.
        if (confirmed && !confirmEmail)
            throw AuthError{422, "user_already_exists", "User already registered"};
        // Nothing is written on this path, and the id is new on every call; the COMMIT only
        // releases the lock.
        if (confirmed) {
            // Anti-enumeration: a made-up user that looks like a fresh sign-up.
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            JsonWriter w;
            w.add("id", QUuid::createUuid().toString(QUuid::WithoutBraces))
                .add("aud", "authenticated")
                .add("role", "")
                .add("email", email)
                .add("phone", "")
                .add("confirmation_sent_at", now)
                .raw("app_metadata", R"({"provider":"email","providers":["email"]})")
                .raw("user_metadata", metadata)
                .raw("identities", "[]")
                .add("created_at", now)
                .add("updated_at", now)
                .add("is_anonymous", false);
            m_db.exec("COMMIT");
            return okJson(request, 200, w.finish());
        }
        // An address that is still unconfirmed counts as a repeated sign-up: only
        // confirmation_sent_at moves, and the password and metadata sent now are ignored.
        m_db.exec("UPDATE auth.users SET confirmation_sent_at = now() WHERE id = $1", {id.toUtf8()});
        const QByteArray user = userJson(id);
        m_db.exec("COMMIT");
        return okJson(request, 200, user);
    }

    // $4 drives three CASEs: true sets email_confirmed_at and last_sign_in_at to now and leaves
    // confirmation_sent_at NULL; false does the reverse.
    const bool autoconfirm = !confirmEmail;
    const PgResult inserted = m_db.exec(
        "INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at, "
        "confirmation_sent_at, last_sign_in_at) VALUES ($1, $2, $3::jsonb, CASE WHEN $4 THEN now() END, "
        "CASE WHEN $4 THEN NULL ELSE now() END, CASE WHEN $4 THEN now() END) RETURNING id",
        {email.toUtf8(), hashPassword(password.toUtf8(), m_settings.passwordCostLog2), metadata,
         QByteArray(autoconfirm ? "true" : "false")});
    const QString id = inserted.text(0, 0);
    // The email identity uses the new user id as both provider_id and sub, with email_verified
    // equal to autoconfirm.
    m_db.exec("INSERT INTO auth.identities (user_id, provider, provider_id, identity_data, last_sign_in_at) "
              "VALUES ($1::uuid, 'email', $1::text, jsonb_build_object('sub', $1::text, 'email', $2::text, "
              "'email_verified', $3::boolean, 'phone_verified', false), now())",
              {id.toUtf8(), email.toUtf8(), QByteArray(autoconfirm ? "true" : "false")});
    QByteArray reply;
    // Only an autoconfirmed user is signed in at once and gets tokens; otherwise the reply is the
    // bare user object.
    if (autoconfirm) {
        const QString sessionId =
            m_db.exec("INSERT INTO auth.sessions (user_id) VALUES ($1) RETURNING id", {id.toUtf8()}).text(0, 0);
        QByteArray refreshToken;
        reply = issueSession(id, sessionId, {}, &refreshToken);
    } else {
        reply = userJson(id);
    }
    m_db.exec("COMMIT");
    return okJson(request, 200, reply);
}

HttpResponse AuthService::token(const HttpRequest& request) {
    // grant_type comes from the query string and the credentials come from the JSON body.
    const QString grant = request.queryValue("grant_type");
    const QJsonObject body = parseBody(request);
    if (grant == "password")
        return okJson(request, 200, passwordGrant(body).body);
    if (grant == "refresh_token") {
        HttpResponse response = refreshGrant(body);
        if (versionedErrors(request))
            response.setHeader("X-Supabase-Api-Version", "2024-01-01");
        return response;
    }
    // A missing or unknown grant_type ends here.
    throw AuthError{400, "invalid_credentials", "unsupported_grant_type"};
}

HttpResponse AuthService::passwordGrant(const QJsonObject& body) {
    // Normalised the same way as in signup, so the lookup matches stored addresses.
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    if (email.isEmpty())
        throw AuthError{400, "validation_failed", "missing email or phone"};
    beginAuthTransaction();
    // Deleted users do not match and are treated like unknown addresses.
    const PgResult r = m_db.exec(
        "SELECT id, encrypted_password, email_confirmed_at IS NOT NULL, coalesce(banned_until > now(), false) "
        "FROM auth.users WHERE lower(email) = $1 AND deleted_at IS NULL",
        {email.toUtf8()});
    if (r.rows() != 1) {
        // Spend the same time as a real check, so unknown e-mails do not stand out.
        static const QByteArray dummy = hashPassword("timing-equaliser", m_settings.passwordCostLog2);
        verifyPassword(password.toUtf8(), dummy);
        throw AuthError{400, "invalid_credentials", "Invalid login credentials"};
    }
    // The password is checked before confirmation and ban status, so those states are only
    // revealed to someone who knows the password.
    if (!verifyPassword(password.toUtf8(), r.value(0, 1)))
        throw AuthError{400, "invalid_credentials", "Invalid login credentials"};
    if (r.value(0, 2) != "t")
        throw AuthError{400, "email_not_confirmed", "Email not confirmed"};
    if (r.value(0, 3) == "t")
        throw AuthError{400, "user_banned", "User is banned"};
    const QString id = r.text(0, 0);
    m_db.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", {id.toUtf8()});
    m_db.exec("UPDATE auth.identities SET last_sign_in_at = now() WHERE user_id = $1", {id.toUtf8()});
    // Each password sign-in opens a new session and leaves existing ones alone.
    const QString sessionId =
        m_db.exec("INSERT INTO auth.sessions (user_id) VALUES ($1) RETURNING id", {id.toUtf8()}).text(0, 0);
    QByteArray refreshToken;
    const QByteArray reply = issueSession(id, sessionId, {}, &refreshToken);
    m_db.exec("COMMIT");
    return HttpResponse::json(200, reply);
}

HttpResponse AuthService::refreshGrant(const QJsonObject& body) {
    const QByteArray token = body.value("refresh_token").toString().toUtf8();
    // A missing or empty token gets the OAuth error shape, while a too-short token gets an
    // ordinary AuthError.
    if (token.isEmpty())
        throw OAuthError{"invalid_request", "refresh_token required"};
    if (token.size() < 12)
        throw AuthError{400, "validation_failed", "Refresh token is not valid"};
    // Lookups go by hash, matching what issueSession stored.
    const QByteArray hash = sha256Hex(token);
    beginAuthTransaction();
    // FOR UPDATE OF t locks the token row, so two concurrent refreshes with the same token run one
    // after the other and the second sees it revoked. Column 3 tells whether the token's
    // updated_at, which is set when it is revoked, lies within refreshReuseSeconds of now.
    const PgResult r = m_db.exec(
        "SELECT t.user_id, t.session_id, t.revoked, t.updated_at > now() - make_interval(secs => $2::int), "
        "coalesce(u.banned_until > now(), false) FROM auth.refresh_tokens t JOIN auth.users u ON u.id = t.user_id "
        "WHERE t.token_hash = $1 FOR UPDATE OF t",
        {hash, QByteArray::number(m_settings.refreshReuseSeconds)});
    if (r.rows() != 1)
        throw AuthError{400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
    const QString userId = r.text(0, 0);
    const QString sessionId = r.text(0, 1);
    if (r.value(0, 4) == "t")
        throw AuthError{400, "user_banned", "Invalid Refresh Token: User Banned"};
    // By default the new token names the presented one as its parent.
    QByteArray parent = hash;
    if (r.value(0, 2) == "t") {
        // A revoked token: fine if it is the parent of the session's current
        // token (the client lost our last answer) or within the reuse
        // interval; otherwise the token was stolen or replayed, and the whole
        // session ends.
        const PgResult active = m_db.exec(
            "SELECT token_hash, parent FROM auth.refresh_tokens WHERE session_id = $1 AND NOT revoked "
            "ORDER BY id DESC LIMIT 1 FOR UPDATE",
            {sessionId.toUtf8()});
        // The newest unrevoked token of the session is the active one; the presented token counts
        // as its parent when the stored parent hash equals it.
        const bool isParentOfActive = active.rows() == 1 && active.value(0, 1) == hash;
        const bool withinInterval = r.value(0, 3) == "t";
        if (!isParentOfActive && !withinInterval) {
            // COMMIT comes before the throw, so the session deletion persists even though handle()
            // rolls back afterwards.
            m_db.exec("DELETE FROM auth.sessions WHERE id = $1", {sessionId.toUtf8()});
            m_db.exec("COMMIT");
            throw AuthError{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"};
        }
        // When reuse is allowed, the active token is revoked as well and becomes the new parent,
        // so one token per session stays valid; with no active token, the presented hash stays the
        // parent.
        if (active.rows() == 1) {
            parent = active.value(0, 0);
            m_db.exec("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE token_hash = $1",
                      {parent});
        }
    } else {
        // A token used for the first time is revoked, and the new one names it as parent.
        m_db.exec("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE token_hash = $1", {hash});
    }
    QByteArray refreshToken;
    const QByteArray reply = issueSession(userId, sessionId, parent, &refreshToken);
    m_db.exec("COMMIT");
    HttpResponse response = HttpResponse::json(200, reply);
    response.setHeader("sb-auth-user-id", userId.toUtf8());
    response.setHeader("sb-auth-session-id", sessionId.toUtf8());
    return response;
}

AuthService::Bearer AuthService::requireBearer(const HttpRequest& request) {
    const QByteArray authorization = request.header("authorization");
    // Only these two spellings of the scheme are accepted; both are 7 bytes long, so mid(7)
    // removes either.
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
        throw AuthError{401, "no_authorization", "This endpoint requires a valid Bearer token"};
    const JwtCheck check = verifyJwt(authorization.mid(7).trimmed(), m_settings.jwtSecret);
    // An expired token gets its own message; every other verification failure gets the signature
    // message.
    if (check.error == JwtError::Expired)
        throw AuthError{403, "bad_jwt",
                        "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"};
    if (!check.ok())
        throw AuthError{403, "bad_jwt", "invalid JWT: unable to parse or verify signature, signature is invalid"};
    Bearer bearer;
    bearer.claims = check.claims;
    bearer.userId = check.claims.value("sub").toString();
    bearer.sessionId = check.claims.value("session_id").toString();
    // The audience and sub checks only run once the signature has verified.
    if (check.claims.value("aud").toString() != "authenticated")
        throw AuthError{403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid audience"};
    // QUuid::fromString returns a null UUID for anything that does not parse, including an empty
    // sub.
    if (QUuid::fromString(bearer.userId).isNull())
        throw AuthError{403, "bad_jwt", "invalid claim: missing sub claim"};
    // Opens the transaction the caller must COMMIT; from here on every thrown error is rolled back
    // by handle(), or by logout() for a missing session.
    beginAuthTransaction();
    if (m_db.exec("SELECT 1 FROM auth.users WHERE id = $1 AND deleted_at IS NULL", {bearer.userId.toUtf8()}).rows() != 1)
        throw AuthError{403, "user_not_found", "User from sub claim in JWT does not exist"};
    // A token without session_id skips the session check; one with a malformed or deleted session
    // fails even when the user exists.
    if (!bearer.sessionId.isEmpty() &&
        (QUuid::fromString(bearer.sessionId).isNull() ||
         m_db.exec("SELECT 1 FROM auth.sessions WHERE id = $1", {bearer.sessionId.toUtf8()}).rows() != 1))
        throw AuthError{403, "session_not_found", "Session from session_id claim in JWT does not exist"};
    return bearer;
}

HttpResponse AuthService::getUser(const HttpRequest& request) {
    const Bearer bearer = requireBearer(request);
    const QByteArray user = userJson(bearer.userId);
    m_db.exec("COMMIT");
    return okJson(request, 200, user);
}

HttpResponse AuthService::updateUser(const HttpRequest& request) {
    // The body is parsed before the bearer check, so a malformed body gets 400 even without a
    // valid token, before any transaction is opened.
    const QJsonObject body = parseBody(request);
    const Bearer bearer = requireBearer(request);
    const QByteArray id = bearer.userId.toUtf8();
    // Any app_metadata key is refused, even one set to null.
    if (body.contains("app_metadata"))
        throw AuthError{403, "not_admin", "Updating app_metadata requires admin privileges"};
    const QJsonValue data = body.value("data");
    // Keys sent as null are removed after the merge: stored {"a":1,"b":2} with data
    // {"b":null,"c":3} merges to {"a":1,"b":null,"c":3}, then drops "b" to give {"a":1,"c":3}.
    if (data.isObject()) {
        const QJsonObject object = data.toObject();
        QJsonArray removed;
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.value().isNull())
                removed.append(it.key());
        m_db.exec("UPDATE auth.users SET raw_user_meta_data = (raw_user_meta_data || $2::jsonb) - "
                  "ARRAY(SELECT jsonb_array_elements_text($3::jsonb)), updated_at = now() WHERE id = $1",
                  {id, jsonText(object), jsonText(removed)});
    } else if (!data.isUndefined() && !data.isNull()) {
        throw AuthError{400, "validation_failed", "User metadata must be an object"};
    }
    if (body.contains("password")) {
        const QString password = body.value("password").toString();
        validatePassword(password);
        QByteArray stored;
        // userJson is called here only to fetch the stored hash.
        userJson(bearer.userId, nullptr, nullptr, &stored);
        if (verifyPassword(password.toUtf8(), stored))
            throw AuthError{422, "same_password", "New password should be different from the old password."};
        m_db.exec("UPDATE auth.users SET encrypted_password = $2, updated_at = now() WHERE id = $1",
                  {id, hashPassword(password.toUtf8(), m_settings.passwordCostLog2)});
    }
    if (body.contains("email")) {
        const QString email = body.value("email").toString().trimmed().toLower();
        if (!emailPattern().match(email).hasMatch())
            throw AuthError{400, "validation_failed", "Unable to validate email address: invalid format"};
        // Another user already holding the address in any case blocks the change; this lookup has
        // no deleted_at filter.
        if (m_db.exec("SELECT 1 FROM auth.users WHERE lower(email) = $1 AND id <> $2", {email.toUtf8(), id}).rows() > 0)
            throw AuthError{422, "email_exists", "A user with this email address has already been registered"};
        // With confirmation on, the address waits in new_email with email_change_sent_at set, and
        // nothing changes when it equals the current address; otherwise email is replaced at once.
        if (m_db.exec("SELECT coalesce((SELECT confirm_email FROM auth.settings), false)").value(0, 0) == "t")
            m_db.exec("UPDATE auth.users SET new_email = $2, email_change_sent_at = now(), updated_at = now() "
                      "WHERE id = $1 AND lower(email) <> $2",
                      {id, email.toUtf8()});
        else
            m_db.exec("UPDATE auth.users SET email = $2, updated_at = now() WHERE id = $1", {id, email.toUtf8()});
    }
    // The reply reflects every update made earlier in this transaction.
    const QByteArray user = userJson(bearer.userId);
    m_db.exec("COMMIT");
    return okJson(request, 200, user);
}

HttpResponse AuthService::logout(const HttpRequest& request) {
    const QString scope = request.hasQuery("scope") ? request.queryValue("scope") : QStringLiteral("global");
    // The scope is validated before the token, so a bad scope gets 400 whatever the token.
    if (scope != "global" && scope != "local" && scope != "others")
        throw AuthError{400, "validation_failed", "Unsupported logout scope \"" + scope + "\""};
    Bearer bearer;
    try {
        bearer = requireBearer(request);
    } catch (const AuthError& e) {
        // A session that is already gone is logged out.
        if (e.code != "session_not_found")
            throw;
        // Rolls back the transaction requireBearer opened and reports success with an empty 204.
        m_db.rollbackQuietly();
        HttpResponse response;
        response.status = 204;
        return response;
    }
    const QByteArray userId = bearer.userId.toUtf8();
    const QByteArray sessionId = bearer.sessionId.toUtf8();
    // global deletes every session of the user, local only the token's session, others every
    // session except the token's. Without a session_id the parameter is NULL: local then deletes
    // nothing, since id = NULL is never true, and others deletes all of the user's sessions, since
    // IS DISTINCT FROM NULL holds for every non-null id.
    if (scope == "global")
        m_db.exec("DELETE FROM auth.sessions WHERE user_id = $1", {userId});
    else if (scope == "local")
        m_db.exec("DELETE FROM auth.sessions WHERE id = $1::uuid", {sessionId.isEmpty() ? PgParam() : PgParam(sessionId)});
    else
        m_db.exec("DELETE FROM auth.sessions WHERE user_id = $1 AND id IS DISTINCT FROM $2::uuid",
                  {userId, sessionId.isEmpty() ? PgParam() : PgParam(sessionId)});
    m_db.exec("COMMIT");
    HttpResponse response;
    response.status = 204;
    return response;
}

} // namespace backend
