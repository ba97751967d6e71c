/*
 * Switches the root screen between a progress indicator, the sign-in screen and the signed-in page
 * by following the client's session events. holdSessionChanges counts holds up. While any hold
 * exists, onSession only records the newest state in m_pending. release applies that state once
 * the count reaches zero, deferring further through the navigator while another route covers the
 * gate. show swaps the hosted widget in the layout.
 */
#include "core/screens/auth/auth_gate.h"

#include "core/api/supabase_manager.h"
#include "core/screens/auth/auth_screen.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"

#include <QVBoxLayout>

AuthGate::AuthGate(PageFactory signedInPage, QWidget* parent)
    : QWidget(parent), m_signedInPage(std::move(signedInPage)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_current = ui::centeredProgress(this);
    layout->addWidget(m_current);

    supa::AuthStateStream* stream = SupabaseManager::instance().client().auth().onAuthStateChange();
    // Only whether a session exists matters; events that keep the same signed-in state change
    // nothing, because onSession skips a state already shown.
    stream->listen(this, [this](const supa::AuthState& state) { onSession(state.session.has_value()); });
}

AuthGate* AuthGate::of(const QWidget* widget) {
    // The search starts at the parent, so a gate passed in as the widget itself is not found.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* gate = qobject_cast<AuthGate*>(w)) return gate;
    return nullptr;
}

std::shared_ptr<void> AuthGate::holdSessionChanges() {
    ++m_holds;
    QPointer<AuthGate> self(this);
    // The shared_ptr owns no object; its deleter runs when the last copy is destroyed and releases
    // one hold. The QPointer stops a hold that outlives the gate from touching it.
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (self) self->release();
    });
}

void AuthGate::release() {
    // With two holds, the first release leaves one and returns; the second reaches zero and
    // applies what is pending.
    if (--m_holds > 0) return;
    applyPending();
}

void AuthGate::applyPending() {
    if (m_holds > 0 || !m_pending) return;
    // While another route covers the gate, the newest session waits until
    // the gate is the current route again. A gate whose route was replaced
    // is on its way out and never becomes current.
    if (ui::Navigator* nav = ui::Navigator::of(this); nav && !nav->isCurrent(this)) {
        // UniqueConnection keeps repeated deferrals from stacking connections; later route changes
        // re-enter here and return at once while nothing is pending.
        connect(nav, &ui::Navigator::routesChanged, this, &AuthGate::applyPending, Qt::UniqueConnection);
        return;
    }
    const bool hasSession = *m_pending;
    m_pending.reset();
    onSession(hasSession);
}

void AuthGate::onSession(bool hasSession) {
    if (m_holds > 0) {
        // Only the latest state is kept: events true then false during a hold leave false, so the
        // gate shows sign-in when released.
        m_pending = hasSession;
        return;
    }
    const Showing wanted = hasSession ? Showing::SignedIn : Showing::SignIn;
    if (wanted != m_showing) show(wanted);
}

void AuthGate::show(Showing what) {
    QWidget* next = nullptr;
    // With no factory, or one that returns null, the signed-in state falls back to a progress
    // indicator.
    if (what == Showing::SignedIn && m_signedInPage) next = m_signedInPage();
    if (!next) next = what == Showing::SignIn ? static_cast<QWidget*>(new AuthScreen) : ui::centeredProgress();
    next->setParent(this);
    if (m_current) {
        layout()->replaceWidget(m_current, next);
        m_current->hide();
        // deleteLater rather than delete, because the old screen may still have code on the stack,
        // such as the handler that led to this change.
        m_current->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_current = next;
    m_showing = what;
    next->show();
}
