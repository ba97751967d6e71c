#pragma once
// The employees who are online (the employer's list) and the employee's own
// presence. One for the application, made by the root view at its first
// lookup; changed() is the notification. No operation throws or prints.

#include "core/models/hr_payroll_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace jobs {
class SupabaseService;
}

class EmployeeProvider : public QObject {
    Q_OBJECT
public:
    // Over the jobs data access's single instance, or `service` (tests).
    explicit EmployeeProvider(QObject* parent = nullptr, jobs::SupabaseService* service = nullptr);

    static EmployeeProvider* of(const QWidget* widget);

    jobs::SupabaseService& supabaseService() const { return *m_service; }
    const QList<EmployeeProfile>& onlineEmployees() const { return m_onlineEmployees; }

    // Notify, read, store (a failed read stores the empty list), notify.
    QCoro::Task<void> loadOnlineEmployees();
    // Writes the status, then reloads the online list (two notifications);
    // true. A failed write notifies once, leaves the list and gives false.
    QCoro::Task<bool> updateEmployeeStatus(QString userId, EmployeeStatus status);

signals:
    void changed();

private:
    jobs::SupabaseService* m_service;
    QList<EmployeeProfile> m_onlineEmployees;
};
