#pragma once
// Shared by the sign-in, sign-up and onboarding tests: the application's root
// view against the local backend, and what a user sees and does on it.

#include "app/tallowyn_app.h"
#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/screens/auth/auth_gate.h"
#include "core/screens/auth/auth_screen.h"
#include "core/screens/auth/legal_consent.h"
#include "flavour/flavor_config.h"
#include "platform/http/http_overrides.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace screens_test {

using testing_support::LocalBackend;
using testing_support::runTask;
using testing_support::waitUntil;

inline supa::SupabaseClient& client() {
    return SupabaseManager::instance().client();
}

// The HTTP client the backend client gets in these tests: it records what is
// sent to the REST endpoint and can refuse chosen paths (a closed port).
class TestNetwork : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    static inline QList<QPair<QString, QByteArray>> sent;  // path and body
    static inline QString refusedPath;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        QNetworkRequest changed(request);
        if (data) sent.append({request.url().path(), data->peek(data->size())});
        if (!refusedPath.isEmpty() && request.url().path().contains(refusedPath)) {
            QUrl url = changed.url();
            url.setPort(closedPort());
            changed.setUrl(url);
        }
        return QNetworkAccessManager::createRequest(op, changed, data);
    }

private:
    static quint16 closedPort() {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return server.serverPort();  // closed again when the server goes
    }
};

class TestNetworkOverrides : public http::HttpOverrides {
public:
    QNetworkAccessManager* createHttpClient(QObject* parent) override { return new TestNetwork(parent); }
};

// A fresh client (signed out) over an emptied backend, and the root view.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestNetwork::sent.clear();
        TestNetwork::refusedPath.clear();
        http::HttpOverrides::setGlobal(std::make_shared<TestNetworkOverrides>());
        // The stored session is keyed by the application name: other test
        // processes running at the same time must not hand theirs to us.
        QCoreApplication::setApplicationName(QStringLiteral("tallowyn-screens-test-%1").arg(QCoreApplication::applicationPid()));
        FlavorConfig::initialize();
        LocalBackend& backend = LocalBackend::instance();
        backend.resetData();
        SupabaseManager::resetForTests();
        runTask(SupabaseManager::instance().initializeForTests(backend.url(), backend.anonKey()));
        if (client().auth().currentSession()) runTask(client().auth().signOut());
        app = std::make_unique<TallowynApp>();
        app->resize(1200, 1000);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return authScreen() != nullptr; })) << "the gate shows the sign-in screen";
    }
    void TearDown() override {
        if (auto* host = ui::MessageBarHost::of(app.get())) host->clear();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        http::HttpOverrides::setGlobal(nullptr);
    }

    ui::Navigator* nav() const { return app->navigator(); }
    AuthGate* gate() const { return qobject_cast<AuthGate*>(nav()->currentPage()); }
    AuthScreen* authScreen() const {
        AuthGate* g = gate();
        return g ? qobject_cast<AuthScreen*>(g->currentScreen()) : nullptr;
    }
    QString barText() const { return ui::MessageBarHost::of(app.get())->currentText(); }
    // The current bar's background, as its style sheet names it.
    bool barHasColour(const QColor& colour) const {
        QWidget* bar = ui::MessageBarHost::of(app.get())->currentBar();
        return bar && bar->styleSheet().contains(colour.name(QColor::HexArgb), Qt::CaseInsensitive);
    }

    // Fields of the page the screen shows.
    template <typename T>
    T* field(const char* name, int page = -1) const {
        AuthScreen* s = authScreen();
        return s->page(page < 0 ? s->currentPage() : page)->findChild<T*>(name);
    }
    void type(const char* name, const QString& text) {
        QLineEdit* edit = field<QLineEdit>(name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void clickMain() { click(field<QPushButton>("mainButton")); }
    void switchPage() {
        click(field<QPushButton>("switchButton"));
        QTest::qWait(350);
    }
    void tickConsents(bool terms, bool payment) {
        AuthScreen* s = authScreen();
        if (terms) click(s->page(1)->findChild<LegalCheckboxWidget*>()->checkBox());
        if (payment) click(s->page(1)->findChild<PaymentConsentWidget*>()->checkBox());
    }

    // Creates an account directly and signs it out again.
    static QString createUser(const QString& email, const QString& password, const QJsonObject& metadata) {
        const supa::AuthResponse response = runTask(client().auth().signUp(email, password, metadata));
        runTask(client().auth().signOut());
        return response.user ? response.user->id : QString();
    }
    static int count(const QString& sqlFrom) {
        return LocalBackend::instance().sql("select count(*) from " + sqlFrom).toInt();
    }

    std::unique_ptr<TallowynApp> app;
};

} // namespace screens_test
