/*
 * Builds the root window: it applies the flavour's title and theme, installs the toolkit's
 * translation for the resolved locale, subscribes to two backend sign-in signals, and hands the
 * navigator a root builder that makes the session gate. The state providers are created on first
 * lookup as children of the window and tracked by QPointer, so a deleted provider reads as absent
 * and is rebuilt at the next lookup. Translators installed here are removed from the application
 * in the destructor. If the gate's constructor throws, the root route shows the error text
 * instead.
 */
#include "app/tallowyn_app.h"

#include "core/api/supabase_manager.h"
#include "core/screens/dashboard/dashboard_screen.h"
#include "core/services/jobs_supabase_service.h"
#include "core/storage/isar_service.h"
#include "flavour/flavor_config.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// What the root route shows when the gate cannot be built (the backend client
// was never opened): the error, as the toolkit shows a failed build.
QWidget* buildErrorPage(const QString& error) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(error, page);
    // Plain text, so an error message that contains markup characters is shown exactly as written.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("buildError"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #B00020; font-size: 15px;"));
    layout->addWidget(label);
    return page;
}

// The feed's cache holds one member's like marks: it goes when they sign out.
void clearPostCacheOnSignOut(QObject* context) {
    // Without a client there is no auth stream to listen to, and client() would throw.
    if (!SupabaseManager::instance().hasClient()) return;
    SupabaseManager::instance().client().auth().onAuthStateChange()->listen(context, [](const supa::AuthState& state) {
        // Only a sign-out clears the cache, and only when the local database was opened, since
        // start-up can go on without it.
        if (state.event != supa::AuthChangeEvent::SignedOut || !IsarService::instance().isInitialized()) return;
        base::startDetached(IsarService::instance().clearPosts(), [](const QString& error) {
            base::consolePrint(QStringLiteral("⚠️ Error clearing cached posts: ") + error);
        });
    });
}

// Without a credential store that can be written (a read-only home, no
// keyring) the member is signed in only until the program ends: say so.
void warnWhenSignInIsNotKept(QWidget* root) {
    if (!SupabaseManager::instance().hasClient()) return;
    // The root view is the context, so the connection ends when the root view is destroyed.
    QObject::connect(&SupabaseManager::instance().client().auth(), &supa::AuthClient::sessionNotKept, root, [root] {
        constexpr int kNoticeMs = 15000;
        ui::showWarningBar(root,
                           QStringLiteral("Your sign-in can't be saved on this computer: you will need to sign in "
                                          "again the next time you open the app."),
                           kNoticeMs);
    });
}

} // namespace

TallowynApp::TallowynApp(AuthGate::PageFactory signedInPage, QWidget* parent)
    : QWidget(parent), m_navigator(new ui::Navigator(this)),
      m_signedInPage(signedInPage ? std::move(signedInPage) : AuthGate::PageFactory([] { return new DashboardScreen; })) {
    const FlavorConfig& flavour = FlavorConfig::instance();
    setWindowTitle(flavour.appName);
    // qobject_cast yields null when the running application is not a QApplication, and the theme
    // is then skipped.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) flavour.theme->applyTo(*app);
    installTranslations();
    clearPostCacheOnSignOut(this);
    warnWhenSignInIsNotKept(this);
    resize(1280, 800);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    // The gate is built each time the navigator asks for the root; an exception from it becomes an
    // error page instead of leaving the window empty.
    m_navigator->setRootBuilder([this]() -> QWidget* {
        try {
            return new AuthGate(m_signedInPage);
        } catch (const std::exception& e) {
            base::consolePrint(QStringLiteral("❌ ") + base::errorText(e));
            return buildErrorPage(base::errorText(e));
        }
    });
}

TallowynApp::~TallowynApp() {
    // Removes each translator from the application before the translators, which are children of
    // this object, are deleted with it.
    for (QTranslator* translator : m_translators) QCoreApplication::removeTranslator(translator);
}

AuthProvider* TallowynApp::authProvider() {
    if (!m_authProvider) m_authProvider = new AuthProvider(this);
    return m_authProvider;
}

EmployeeProvider* TallowynApp::employeeProvider() {
    if (!m_employeeProvider) m_employeeProvider = new EmployeeProvider(this);
    return m_employeeProvider;
}

JobProvider* TallowynApp::jobProvider() {
    if (!m_jobProvider) m_jobProvider = new JobProvider(this);
    return m_jobProvider;
}

LocationProvider* TallowynApp::locationProvider() {
    // The location provider is the only one given a service: the jobs backend singleton.
    if (!m_locationProvider) m_locationProvider = new LocationProvider(jobs::SupabaseService::instance(), this);
    return m_locationProvider;
}

const QList<QLocale>& TallowynApp::supportedLocales() {
    static const QList<QLocale> locales{QLocale(QLocale::English), QLocale(QLocale::Swahili)};
    return locales;
}

// Only the language is compared: a Swahili system locale for Kenya resolves to QLocale(Swahili),
// and a French one matches nothing and gets English, the first entry.
QLocale TallowynApp::resolveLocale(const QLocale& system) {
    for (const QLocale& locale : supportedLocales())
        if (locale.language() == system.language()) return locale;
    return supportedLocales().first();
}

void TallowynApp::installTranslations() {
    // The application's own texts are English everywhere; only the toolkit's
    // built-in texts (dialog buttons, context menus) follow the locale.
    const QLocale locale = resolveLocale(QLocale::system());
    QLocale::setDefault(locale);
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Any resolved locale other than Swahili uses "en"; the file looked up is then "qtbase_sw" or
    // "qtbase_en" in the toolkit's translations folder.
    const QString code = locale.language() == QLocale::Swahili ? QStringLiteral("sw") : QStringLiteral("en");
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_") + code, directory)) {
        QCoreApplication::installTranslator(translator);
        m_translators << translator;
        m_loadedTranslations << QStringLiteral("qtbase_") + code;
    } else {
        // A file that fails to load is discarded and not recorded, so loadedTranslations stays
        // empty.
        delete translator;
    }
}
