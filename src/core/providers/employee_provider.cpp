#include "core/providers/employee_provider.h"

#include "core/screens/auth/auth_provider.h"
#include "core/services/jobs_supabase_service.h"

#include <QPointer>

#include <exception>

// Every operation checks, after its await, that the provider still exists:
// the root view that owns it may have closed meanwhile.

EmployeeProvider::EmployeeProvider(QObject* parent, jobs::SupabaseService* service)
    : QObject(parent), m_service(service ? service : &jobs::SupabaseService::instance()) {}

EmployeeProvider* EmployeeProvider::of(const QWidget* widget) {
    AppStateHost* host = AppStateHost::of(widget);
    return host ? host->employeeProvider() : nullptr;
}

QCoro::Task<void> EmployeeProvider::loadOnlineEmployees() {
    QPointer<EmployeeProvider> self(this);
    emit changed();
    try {
        QList<EmployeeProfile> employees = co_await m_service->getOnlineEmployees();
        if (!self) co_return;
        m_onlineEmployees = std::move(employees);
    } catch (const std::exception&) {
        // The reader never throws; should anything else fail, the list stays.
    }
    if (self) emit changed();
}

QCoro::Task<bool> EmployeeProvider::updateEmployeeStatus(QString userId, EmployeeStatus status) {
    QPointer<EmployeeProvider> self(this);
    try {
        co_await m_service->updateEmployeeStatus(userId, status);
    } catch (const std::exception&) {
        if (self) emit changed();
        co_return false;
    }
    if (self) co_await loadOnlineEmployees();
    co_return true;
}
