/*
 * Holds the employer's jobs, the jobs open to an employee and the employee's active job. Each is
 * filled by a coroutine that reads through the jobs data access and stores the result only if the
 * provider still exists after the await. The two list loads notify before and after their read,
 * the active-job load only after it, and createJob before and after its write. assignJob and
 * updateJobStatus notify only on failure, so after a successful write any reload is up to the
 * caller. Every exception is caught here, and the writes report their outcome as their bool.
 */
#include "core/providers/job_provider.h"

#include "core/screens/auth/auth_provider.h"
#include "core/services/jobs_supabase_service.h"

#include <QPointer>

#include <exception>

// Every operation checks, after its await, that the provider still exists:
// the root view that owns it may have closed meanwhile.

JobProvider::JobProvider(QObject* parent, jobs::SupabaseService* service)
    : QObject(parent), m_service(service ? service : &jobs::SupabaseService::instance()) {}

// The provider is whatever the enclosing root view returns; there is none when no host is found.
JobProvider* JobProvider::of(const QWidget* widget) {
    AppStateHost* host = AppStateHost::of(widget);
    return host ? host->jobProvider() : nullptr;
}

QCoro::Task<void> JobProvider::loadJobsForEmployer(QString employerId) {
    QPointer<JobProvider> self(this);
    emit changed();
    try {
        QList<Job> jobs = co_await m_service->getJobsForEmployer(employerId);
        if (!self) co_return;
        m_employerJobs = std::move(jobs);
    } catch (const std::exception&) {
        // The reader never throws; should anything else fail, the list stays.
    }
    if (self) emit changed();
}

QCoro::Task<void> JobProvider::loadPendingJobsForEmployee(QStringList skills) {
    QPointer<JobProvider> self(this);
    emit changed();
    try {
        QList<Job> jobs = co_await m_service->getPendingJobsForEmployee(skills);
        if (!self) co_return;
        m_pendingJobs = std::move(jobs);
    } catch (const std::exception&) {
    }
    if (self) emit changed();
}

// Unlike the list loads, nothing is sent before the read, so a screen sees one changed() per call.
// An exception leaves the previous active job in place.
QCoro::Task<void> JobProvider::loadActiveJobForEmployee(QString employeeId) {
    QPointer<JobProvider> self(this);
    try {
        std::optional<Job> job = co_await m_service->getActiveJobForEmployee(employeeId);
        if (!self) co_return;
        m_activeJob = std::move(job);
    } catch (const std::exception&) {
    }
    if (self) emit changed();
}

// The success path returns from inside the try, so the notification below runs only after a caught
// exception.
QCoro::Task<bool> JobProvider::assignJob(QString jobId, QString employeeId, QString employeeName,
                                         UserLocationData location) {
    QPointer<JobProvider> self(this);
    try {
        co_await m_service->assignJobToEmployee(jobId, employeeId, employeeName, location);
        co_return true;
    } catch (const std::exception&) {
    }
    if (self) emit changed();
    co_return false;
}

QCoro::Task<bool> JobProvider::updateJobStatus(QString jobId, JobStatus status) {
    QPointer<JobProvider> self(this);
    try {
        co_await m_service->updateJobStatus(jobId, status);
        co_return true;
    } catch (const std::exception&) {
    }
    if (self) emit changed();
    co_return false;
}

QCoro::Task<bool> JobProvider::createJob(Job job) {
    QPointer<JobProvider> self(this);
    emit changed();
    // Set only after the awaited write returns, so a throwing write gives false; the closing
    // notification is sent either way while the provider exists.
    bool stored = false;
    try {
        co_await m_service->createJob(job);
        stored = true;
    } catch (const std::exception&) {
    }
    if (self) emit changed();
    co_return stored;
}
