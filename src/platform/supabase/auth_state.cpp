/*
 * Keeps the latest auth event and forwards every later one through the changed signal. A new
 * listener first gets the stored event by a queued call on its context. A sequence number bumped
 * on each push tells that call whether it is stale.
 */
#include "platform/supabase/auth_state.h"

#include <QPointer>

namespace supa {

QMetaObject::Connection AuthStateStream::listen(QObject* context, std::function<void(const AuthState&)> listener) {
    const QMetaObject::Connection connection = connect(this, &AuthStateStream::changed, context, listener);
    if (m_current) {
        // The replay is skipped when a newer event reached the listener first.
        const quint64 sequence = m_sequence;
        // The QPointer lets the queued call see that the stream was destroyed before it ran.
        QPointer<AuthStateStream> self(this);
        QMetaObject::invokeMethod(
            context,
            [self, sequence, listener]() {
                if (!self || self->m_sequence != sequence || !self->m_current) return;
                listener(*self->m_current);
            },
            Qt::QueuedConnection);
    }
    return connection;
}

void AuthStateStream::push(AuthState state) {
    m_current = std::move(state);
    ++m_sequence;
    // A local copy is emitted, so a listener that pushes again cannot change the value the
    // remaining listeners receive.
    const AuthState copy = *m_current;
    Q_EMIT changed(copy);
}

} // namespace supa
