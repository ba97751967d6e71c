#pragma once
// The root view: the application's one main window. Its title and theme come
// from the installed flavour; it loads the toolkit's translations for English
// or Swahili, provides the app-wide state objects (each made at its first
// lookup) and its navigator opens on the route "/", the session gate.

#include "core/providers/employee_provider.h"
#include "core/providers/job_provider.h"
#include "core/providers/location_provider.h"
#include "core/screens/auth/auth_gate.h"
#include "core/screens/auth/auth_provider.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>

class QTranslator;

namespace ui {
class Navigator;
}

class TallowynApp : public QWidget, public AppStateHost {
    Q_OBJECT
public:
    // `signedInPage` builds what the gate shows while a session exists; by
    // default the main screen, DashboardScreen.
    explicit TallowynApp(AuthGate::PageFactory signedInPage = {}, QWidget* parent = nullptr);
    ~TallowynApp() override;

    ui::Navigator* navigator() const { return m_navigator; }

    // The app-wide state objects, in this order; each is created at its
    // first lookup and lives as long as the root view.
    AuthProvider* authProvider() override;
    EmployeeProvider* employeeProvider() override;
    JobProvider* jobProvider() override;
    LocationProvider* locationProvider() override;
    bool hasAuthProvider() const { return m_authProvider != nullptr; }
    bool hasEmployeeProvider() const { return m_employeeProvider != nullptr; }
    bool hasJobProvider() const { return m_jobProvider != nullptr; }
    bool hasLocationProvider() const { return m_locationProvider != nullptr; }

    static const QList<QLocale>& supportedLocales();
    // The supported locale closest to `system` (English when none matches).
    static QLocale resolveLocale(const QLocale& system);
    // The toolkit translation files loaded for the current locale.
    QStringList loadedTranslations() const { return m_loadedTranslations; }

private:
    void installTranslations();

    ui::Navigator* m_navigator;
    AuthGate::PageFactory m_signedInPage;
    QPointer<AuthProvider> m_authProvider;
    QPointer<EmployeeProvider> m_employeeProvider;
    QPointer<JobProvider> m_jobProvider;
    QPointer<LocationProvider> m_locationProvider;
    QList<QTranslator*> m_translators;
    QStringList m_loadedTranslations;
};
