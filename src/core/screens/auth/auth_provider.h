#pragma once
// The application's observable view of the signed-in user. It keeps no data:
// every getter reads the backend client's current session afresh. It notifies
// (changed()) once for every session event after it was created.

#include "core/models/hr_payroll_model.h"
#include "platform/supabase/session.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;
class EmployeeProvider;
class JobProvider;
class LocationProvider;

class AuthProvider : public QObject {
    Q_OBJECT
public:
    // Runs initializeAuth() and subscribes to the session-change stream.
    // Throws the backend holder's error when the client was never opened.
    explicit AuthProvider(QObject* parent = nullptr);

    // The provider of the root view that hosts `widget`; created at this first
    // lookup. Null outside a root view.
    static AuthProvider* of(const QWidget* widget);

    std::optional<supa::User> currentUser() const;
    std::optional<QString> userRole() const { return userRoleOf(currentUser()); }
    UserRole roleEnum() const { return roleEnumOf(currentUser()); }
    bool isCommunity() const { return roleEnum() == UserRole::community; }
    bool isManagement() const { return roleEnum() == UserRole::management; }
    std::optional<QJsonObject> employeeProfile() const { return employeeProfileOf(currentUser()); }
    std::optional<HrUser> hrUser() const { return hrUserOf(currentUser()); }

    // Notifies, makes sure the client's auth part is there, notifies again.
    QCoro::Task<void> initializeAuth();

    // The same readings for a given user (none: signed out).
    static std::optional<QString> userRoleOf(const std::optional<supa::User>& user);
    static UserRole roleEnumOf(const std::optional<supa::User>& user);
    static std::optional<QJsonObject> employeeProfileOf(const std::optional<supa::User>& user);
    static std::optional<HrUser> hrUserOf(const std::optional<supa::User>& user);

signals:
    void changed();
};

// Implemented by the root view: the app-wide state objects it provides, in
// this order, each made at its first lookup and living as long as the root
// view.
class AppStateHost {
public:
    virtual ~AppStateHost() = default;
    virtual AuthProvider* authProvider() = 0;
    virtual EmployeeProvider* employeeProvider() = 0;
    virtual JobProvider* jobProvider() = 0;
    virtual LocationProvider* locationProvider() = 0;

    // The root view that hosts `widget`; null outside one.
    static AppStateHost* of(const QWidget* widget);
};
