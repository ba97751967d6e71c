#pragma once
// Auth part of the backend client: sign-up, password sign-in, sign-out,
// metadata update, the persisted session with its automatic refresh, and the
// session-change stream.

#include "platform/supabase/auth_state.h"
#include "platform/supabase/session.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace supa {

class SupabaseClient;
namespace detail {
class SecretStore;
struct HttpReply;
}

struct AuthResponse {
    // Absent when the service asks the user to confirm the e-mail first.
    std::optional<Session> session;
    std::optional<User> user;
};

enum class SignOutScope { Local, Global, Others };

class AuthClient : public QObject {
    Q_OBJECT
public:
    AuthClient(SupabaseClient* client, detail::SecretStore* store);
    ~AuthClient() override;

    // Creates the account; `metadata` becomes the user's metadata. Without a
    // session in the answer (e-mail confirmation required) nobody is signed in.
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QJsonObject metadata = {});
    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    // Ends the session. The local session is gone afterwards even when the
    // service cannot be reached or refuses; this never throws.
    QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Local);
    // Merges `metadata` into the user's metadata (a null value deletes a key)
    // and returns the updated user.
    QCoro::Task<User> updateUser(QJsonObject metadata);
    // Exchanges the code of a confirmation link for a session.
    QCoro::Task<AuthResponse> exchangeCodeForSession(QString authCode);
    // Refreshes now. Only one refresh runs at a time; callers that arrive
    // while one runs share its outcome.
    QCoro::Task<Session> refreshSession();

    std::optional<Session> currentSession() const { return m_session; }
    std::optional<User> currentUser() const;

    AuthStateStream* onAuthStateChange() { return &m_stream; }

    // False once the credential store refused the current session (a
    // read-only home, no keyring): the member stays signed in until the
    // program ends but not across a restart. True again after a later write
    // succeeds or the session ends.
    bool sessionKept() const { return !m_notKept; }

    // Reads the stored session and publishes the initial event. An expired
    // one is refreshed; when the service cannot be reached the stored session
    // is kept and the refresh retried later. Never throws.
    QCoro::Task<void> restoreSession();

    // The bearer for a request: the session's access token (refreshed first
    // when it is about to expire), else the anonymous key.
    QCoro::Task<QString> bearerForRequest();

private:
    QCoro::Task<detail::HttpReply> post(QString path, QString query, QJsonObject body, QString bearer);
    QCoro::Task<QJsonValue> authCall(QByteArray verb, QString path, QString query, std::optional<QJsonObject> body,
                                     QString bearer);
    QCoro::Task<AuthResponse> takeSessionAnswer(QJsonValue answer, AuthChangeEvent event);
    QCoro::Task<void> setSession(Session session, AuthChangeEvent event);
    QCoro::Task<void> clearSession(bool announce);
    QCoro::Task<Session> runRefresh(QString refreshToken);
    QCoro::Task<void> persist();
    void scheduleRefresh();
    void scheduleRetry();
    void onRefreshTimer();
    QString verifierKey() const;

    SupabaseClient* m_client;
    detail::SecretStore* m_store;
    AuthStateStream m_stream;
    std::optional<Session> m_session;
    quint64 m_generation = 0;  // changes on every sign-in and sign-out
    QTimer m_refreshTimer;
    int m_retryDelayMs = 0;

    bool m_refreshing = false;
    std::optional<Session> m_refreshResult;
    std::exception_ptr m_refreshError;
    bool m_notKept = false;

Q_SIGNALS:
    void refreshDone();
    // The credential store could not keep the session (sessionKept() turned
    // false); `reason` is the store's error, which holds no token.
    void sessionNotKept(const QString& reason);
};

} // namespace supa
