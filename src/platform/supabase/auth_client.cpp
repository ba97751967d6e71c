/*
 * Runs the account calls against the service's /auth/v1 endpoints and keeps the one current
 * session in memory, in the secret store and on the state stream. Every call goes through
 * authCall, which throws a parsed auth error on a non-2xx status and otherwise decodes the JSON
 * body. Answers holding a session pass through takeSessionAnswer into setSession, which schedules
 * the refresh timer, persists the session and publishes an event. m_generation is the shared
 * guard: coroutines note it before awaiting and drop their results when a sign-in or sign-out
 * changed it meanwhile. Refreshes are serialized through m_refreshing and the refreshDone signal;
 * a failed one either schedules a backoff retry or clears the session.
 */
#include "platform/supabase/auth_client.h"

#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/session_store.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/transport.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>

namespace supa {

namespace {

// Wall-clock seconds, the same unit as Session's expiresAt, used both when building sessions and
// when testing expiry.
qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

// A transient failure keeps the session: no answer at all, a server fault,
// a timeout or a rate limit. Only the service refusing the token ends it.
bool isTransient(const std::exception_ptr& error) {
    // Rethrowing is how the stored exception's type is examined. Any other type, including a plain
    // SupabaseException, counts as final and ends the session.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException&) {
        return true;
    } catch (const AuthException& e) {
        return e.isRetryable() || e.status() == 408 || e.status() == 429;
    } catch (...) {
        return false;
    }
}

QString pkceVerifier() {
    // Subtracting one from sizeof leaves out the string's terminating NUL, so the drawn index
    // never lands on it.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString out;
    for (int i = 0; i < 64; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// SHA-256 of the verifier in unpadded base64url, which matches the "s256" method that signUp sends
// with it.
QString pkceChallenge(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Local, and any value not listed, fall out of the switch to "local".
QString scopeName(SignOutScope scope) {
    switch (scope) {
    case SignOutScope::Global: return QStringLiteral("global");
    case SignOutScope::Others: return QStringLiteral("others");
    case SignOutScope::Local: break;
    }
    return QStringLiteral("local");
}

// Retry delays double from the first value up to the cap: 2, 4, 8, 16, 32, 60, 60 seconds.
constexpr int kFirstRetryMs = 2000;
constexpr int kMaxRetryMs = 60000;

} // namespace

AuthClient::AuthClient(SupabaseClient* client, detail::SecretStore* store)
    : m_client(client), m_store(store), m_stream(this) {
    // Single-shot, so each firing must be rearmed explicitly by scheduleRefresh or scheduleRetry.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AuthClient::onRefreshTimer);
}

AuthClient::~AuthClient() = default;

std::optional<User> AuthClient::currentUser() const {
    if (!m_session) return std::nullopt;
    return m_session->user;
}

// The suffix keeps the verifier apart from the session entry, which uses the bare storage key.
QString AuthClient::verifierKey() const { return m_client->storageKey() + QStringLiteral("-code-verifier"); }

QCoro::Task<QJsonValue> AuthClient::authCall(QByteArray verb, QString path, QString query,
                                             std::optional<QJsonObject> body, QString bearer) {
    QNetworkRequest request = m_client->makeRequest(QStringLiteral("/auth/v1") + path, query.toUtf8(), bearer);
    request.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
    request.setRawHeader("Accept", "application/json");
    std::optional<QByteArray> payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json;charset=UTF-8"));
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    const detail::HttpReply reply = co_await m_client->send(request, verb, payload);
    // The x-sb-error-code header is passed on so the thrown error can carry the service's error
    // code.
    if (reply.status < 200 || reply.status > 299)
        throw detail::parseAuthError(reply.status, reply.body, reply.header("x-sb-error-code"));
    co_return co_await detail::decodeJson(reply.body);
}

QCoro::Task<AuthResponse> AuthClient::takeSessionAnswer(QJsonValue answer, AuthChangeEvent event) {
    const QJsonObject json = answer.toObject();
    AuthResponse response;
    // An answer without session fields, such as a sign-up still awaiting e-mail confirmation,
    // yields only a user and leaves the current session untouched.
    if (Session::looksLikeSession(json)) {
        Session session = Session::fromJson(json, nowSecs());
        response.user = session.user;
        response.session = session;
        co_await setSession(std::move(session), event);
    } else {
        response.user = User::fromJson(json);
    }
    co_return response;
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QJsonObject metadata) {
    QJsonObject body{{QStringLiteral("email"), email},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("data"), metadata},
                     {QStringLiteral("gotrue_meta_security"), QJsonObject()}};
    std::optional<QString> verifier;
    // In the PKCE flow only the challenge leaves the device; the verifier is held back for the
    // later code exchange.
    if (m_client->options().flowType == AuthFlowType::Pkce) {
        verifier = pkceVerifier();
        body.insert(QStringLiteral("code_challenge"), pkceChallenge(*verifier));
        body.insert(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    }
    const QJsonValue answer = co_await authCall("POST", QStringLiteral("/signup"), QString(), body, m_client->options().anonKey);
    AuthResponse response = co_await takeSessionAnswer(answer, AuthChangeEvent::SignedIn);
    // Store failures are only printed, so sign-up still returns its response even when the
    // verifier could not be kept.
    if (verifier && !response.session && m_client->options().persistSession) {
        // Kept for the exchange of the confirmation link's code.
        try {
            co_await m_store->write(verifierKey(), *verifier);
        } catch (const SupabaseException& e) {
            base::consolePrint(QStringLiteral("⚠️ ") + e.message());
        }
    }
    co_return response;
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password) {
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("gotrue_meta_security"), QJsonObject()}};
    const QJsonValue answer = co_await authCall("POST", QStringLiteral("/token"), QStringLiteral("grant_type=password"),
                                                body, m_client->options().anonKey);
    // Checked before takeSessionAnswer, so a sessionless answer throws without touching any state.
    if (!Session::looksLikeSession(answer.toObject()))
        throw SupabaseException(QStringLiteral("The auth answer holds no session"));
    co_return co_await takeSessionAnswer(answer, AuthChangeEvent::SignedIn);
}

QCoro::Task<AuthResponse> AuthClient::exchangeCodeForSession(QString authCode) {
    std::optional<QString> verifier;
    try {
        // A failing read is treated like a missing entry and ends in the same 400 error.
        verifier = co_await m_store->read(verifierKey());
    } catch (const SupabaseException&) {
    }
    if (!verifier) throw AuthException(QStringLiteral("No code verifier is stored for this sign-up"), 400);
    const QJsonObject body{{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), *verifier}};
    const QJsonValue answer = co_await authCall("POST", QStringLiteral("/token"), QStringLiteral("grant_type=pkce"),
                                                body, m_client->options().anonKey);
    AuthResponse response = co_await takeSessionAnswer(answer, AuthChangeEvent::SignedIn);
    try {
        // Removed only after the session is taken; a failed removal leaves the verifier behind
        // without failing the call.
        co_await m_store->remove(verifierKey());
    } catch (const SupabaseException&) {
    }
    co_return response;
}

QCoro::Task<void> AuthClient::signOut(SignOutScope scope) {
    if (m_session) {
        // The token is copied before awaiting, since the session may change while the logout
        // request runs.
        const QString token = m_session->accessToken;
        try {
            co_await authCall("POST", QStringLiteral("/logout"),
                              QStringLiteral("scope=") + scopeName(scope), std::nullopt,
                              token);
        } catch (const SupabaseException&) {
            // Signed out locally all the same.
        }
    }
    // Runs with or without a session, so SignedOut is always pushed.
    co_await clearSession(true);
}

QCoro::Task<User> AuthClient::updateUser(QJsonObject metadata) {
    if (!m_session) throw AuthException(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_missing"));
    // A sign-in or sign-out during the request changes the generation, and the returned user is
    // then not merged into a session it does not belong to.
    const quint64 generation = m_generation;
    const QString bearer = co_await bearerForRequest();
    QJsonObject body;
    body.insert(QStringLiteral("data"), metadata);
    const QJsonValue answer = co_await authCall("PUT", QStringLiteral("/user"), QString(), body, bearer);
    User user = User::fromJson(answer.toObject());
    if (m_session && m_generation == generation) {
        Session session = *m_session;
        session.user = user;
        m_session = session;
        co_await persist();
        m_stream.push({AuthChangeEvent::UserUpdated, m_session});
    }
    co_return user;
}

QCoro::Task<void> AuthClient::setSession(Session session, AuthChangeEvent event) {
    m_session = std::move(session);
    // A token refresh keeps the generation, so an updateUser already in flight on the same session
    // still applies its result.
    if (event != AuthChangeEvent::TokenRefreshed) ++m_generation;
    // A successful session resets the retry backoff to its first delay.
    m_retryDelayMs = 0;
    scheduleRefresh();
    co_await persist();
    // A refresh while restoring is reported by the initial event instead.
    if (event != AuthChangeEvent::TokenRefreshed || m_stream.current()) m_stream.push({event, m_session});
}

QCoro::Task<void> AuthClient::clearSession(bool announce) {
    // State is reset before the first await, so other coroutines see no session and a changed
    // generation at once.
    m_session.reset();
    ++m_generation;
    m_refreshTimer.stop();
    m_retryDelayMs = 0;
    m_notKept = false;
    if (m_client->options().persistSession) {
        try {
            co_await m_store->remove(m_client->storageKey());
        } catch (const SupabaseException& e) {
            base::consolePrint(QStringLiteral("⚠️ ") + e.message());
        }
    }
    if (announce) m_stream.push({AuthChangeEvent::SignedOut, std::nullopt});
}

QCoro::Task<void> AuthClient::persist() {
    if (!m_client->options().persistSession || !m_session) co_return;
    const QString text = QString::fromUtf8(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact));
    // Captured so a failed write for a session that has since ended raises no signal, and a late
    // success does not reset the flag of a newer session.
    const quint64 generation = m_generation;
    try {
        co_await m_store->write(m_client->storageKey(), text);
        if (m_generation == generation) m_notKept = false;
    } catch (const SupabaseException& e) {
        base::consolePrint(QStringLiteral("⚠️ ") + e.message());
        // Said once per session, and not for one that ended meanwhile.
        if (m_generation == generation && !m_notKept) {
            m_notKept = true;
            Q_EMIT sessionNotKept(e.message());
        }
    }
}

QCoro::Task<void> AuthClient::restoreSession() {
    std::optional<Session> stored;
    if (m_client->options().persistSession) {
        try {
            if (const auto text = co_await m_store->read(m_client->storageKey())) {
                stored = Session::fromJson(detail::decodeJsonNow(text->toUtf8()).toObject(), nowSecs());
            }
        } catch (const SupabaseException& e) {
            // An unreadable store or entry leaves the user signed out.
            base::consolePrint(QStringLiteral("⚠️ ") + e.message());
        }
    }
    if (!stored) {
        m_stream.push({AuthChangeEvent::InitialSession, std::nullopt});
        co_return;
    }
    // The generation changes here so refreshes started before the restore discard their results.
    m_session = stored;
    ++m_generation;
    if (stored->isExpiring(nowSecs())) {
        try {
            // A refused refresh token clears the session inside runRefresh, so the initial event
            // below then carries no session.
            co_await refreshSession();
        } catch (const SupabaseException&) {
            // Transient failures keep the stored session (a retry is
            // scheduled); a refused refresh token has cleared it.
        }
    } else {
        scheduleRefresh();
    }
    // Pushed after any refresh, so it carries the refreshed session when there is one.
    m_stream.push({AuthChangeEvent::InitialSession, m_session});
}

QCoro::Task<Session> AuthClient::refreshSession() {
    // A caller arriving during a refresh waits for refreshDone and then reads the shared outcome
    // instead of sending a second request with the same refresh token.
    if (m_refreshing) {
        auto done = qCoro(this, &AuthClient::refreshDone);
        co_await done;
        if (m_refreshError) std::rethrow_exception(m_refreshError);
        // QCoro moves from an lvalue given to co_return: hand out a copy.
        Session shared = *m_refreshResult;
        co_return shared;
    }
    if (!m_session) throw AuthException(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_missing"));
    // Set before the first await, so any caller that resumes while the request is out takes the
    // waiting branch above.
    m_refreshing = true;
    m_refreshResult.reset();
    m_refreshError = nullptr;
    try {
        m_refreshResult = co_await runRefresh(m_session->refreshToken);
    } catch (...) {
        m_refreshError = std::current_exception();
    }
    m_refreshing = false;
    // Emitted after the flag is cleared and the outcome stored, so waiters resuming from the
    // signal find both ready.
    Q_EMIT refreshDone();
    if (m_refreshError) std::rethrow_exception(m_refreshError);
    Session result = *m_refreshResult;
    co_return result;
}

QCoro::Task<Session> AuthClient::runRefresh(QString refreshToken) {
    const quint64 generation = m_generation;
    std::exception_ptr error;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("refresh_token"), refreshToken);
        const QJsonValue answer =
            co_await authCall("POST", QStringLiteral("/token"), QStringLiteral("grant_type=refresh_token"), body,
                              m_client->options().anonKey);
        Session session = Session::fromJson(answer.toObject(), nowSecs());
        // Dropped with a 409; as the generation differs, the check below neither retries nor
        // clears the newer session.
        if (m_generation != generation)
            throw AuthException(QStringLiteral("The session changed during the refresh"), 409);
        co_await setSession(session, AuthChangeEvent::TokenRefreshed);
        co_return session;
    } catch (...) {
        error = std::current_exception();
    }
    // Only a failure that still concerns the current session may schedule a retry or end it.
    if (m_generation == generation) {
        if (isTransient(error)) {
            scheduleRetry();
        } else {
            // The service refused the refresh token: the session is over.
            // (While restoring, the initial event reports it instead.)
            co_await clearSession(m_stream.current().has_value());
        }
    }
    // Rethrown in every failure case, so callers learn of it even after a retry was scheduled.
    std::rethrow_exception(error);
}

void AuthClient::scheduleRefresh() {
    m_refreshTimer.stop();
    if (!m_session || !m_client->options().autoRefreshToken) return;
    // Refresh a minute before expiry, or half-way through shorter lifetimes.
    const qint64 lead = std::min<qint64>(60, m_session->expiresIn / 2);
    const qint64 delaySecs = std::max<qint64>(0, m_session->expiresAt - lead - nowSecs());
    // Capped at 24 hours so the millisecond count fits the int the timer takes.
    m_refreshTimer.start(static_cast<int>(std::min<qint64>(delaySecs * 1000, 24LL * 3600 * 1000)));
}

void AuthClient::scheduleRetry() {
    if (!m_session || !m_client->options().autoRefreshToken) return;
    // Reuses the refresh timer, so each retry runs onRefreshTimer and refreshSession again.
    m_retryDelayMs = m_retryDelayMs == 0 ? kFirstRetryMs : std::min(m_retryDelayMs * 2, kMaxRetryMs);
    m_refreshTimer.start(m_retryDelayMs);
}

void AuthClient::onRefreshTimer() {
    if (!m_session) return;
    base::startDetached(
        [](AuthClient* self) -> QCoro::Task<void> {
            try {
                co_await self->refreshSession();
            } catch (const SupabaseException&) {
                // Handled by runRefresh (retry or sign-out).
            }
        }(this),
        [](const QString&) {});
}

QCoro::Task<QString> AuthClient::bearerForRequest() {
    // If a refused refresh cleared the session, the anonymous key below goes out instead of a
    // token.
    if (m_session && m_session->isExpiring(nowSecs())) {
        try {
            co_await refreshSession();
        } catch (const SupabaseException&) {
            // Offline: the old token goes out; the server decides.
        }
    }
    QString bearer = m_session ? m_session->accessToken : m_client->options().anonKey;
    co_return bearer;
}

} // namespace supa
