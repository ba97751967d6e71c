#pragma once
// The session gate, the root route "/": a progress indicator until the first
// session event, the sign-in screen without a session and the signed-in page
// with one. Each change between signed out and signed in replaces the whole
// screen with a fresh one.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AuthGate : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;

    // `signedInPage` builds the page shown while a session exists. Throws the
    // backend holder's error when the client was never opened.
    explicit AuthGate(PageFactory signedInPage, QWidget* parent = nullptr);

    // The gate that hosts `widget`, or null.
    static AuthGate* of(const QWidget* widget);

    enum class Showing { Progress, SignIn, SignedIn };
    Showing showing() const { return m_showing; }
    QWidget* currentScreen() const { return m_current; }

    // While the returned hold lives, session events only update what the gate
    // will show; the last one is applied when the hold ends, or, when another
    // route covers the gate then, as soon as the gate is current again. The
    // sign-in screen holds the gate until its onboarding check is done.
    std::shared_ptr<void> holdSessionChanges();

private:
    void onSession(bool hasSession);
    void show(Showing what);
    void release();
    void applyPending();

    PageFactory m_signedInPage;
    Showing m_showing = Showing::Progress;
    QPointer<QWidget> m_current;
    int m_holds = 0;
    std::optional<bool> m_pending;
};
