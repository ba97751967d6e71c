#pragma once
// The session-change stream: the latest auth event and its session, handed
// to every new listener, then every later event in order.

#include "platform/supabase/session.h"

#include <QMetaType>
#include <QObject>

#include <functional>
#include <optional>

namespace supa {

enum class AuthChangeEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated };

struct AuthState {
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<Session> session;
};

class AuthStateStream : public QObject {
    Q_OBJECT
public:
    explicit AuthStateStream(QObject* parent = nullptr) : QObject(parent) {}

    // The latest event; none before the stored session was looked at.
    const std::optional<AuthState>& current() const { return m_current; }

    // Calls `listener` with the latest event (from the event loop, shortly
    // after this call) and then with every later event, for as long as
    // `context` lives or until the returned connection is broken.
    QMetaObject::Connection listen(QObject* context, std::function<void(const AuthState&)> listener);

    // Sets the latest event and tells every listener.
    void push(AuthState state);

Q_SIGNALS:
    void changed(const supa::AuthState& state);

private:
    std::optional<AuthState> m_current;
    quint64 m_sequence = 0;
};

} // namespace supa

Q_DECLARE_METATYPE(supa::AuthState)
