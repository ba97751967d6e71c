#pragma once
// The jobs the screens show: the employer's jobs, the jobs open to an
// employee and the employee's active job, plus the job writes. One for the
// application, made by the root view at its first lookup. changed() is the
// notification: list loads notify before and after their read, the active
// job's load after it, writes as documented per operation. No operation
// throws or prints; the data access prints its own lines.

#include "core/models/hr_payroll_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace jobs {
class SupabaseService;
}

class JobProvider : public QObject {
    Q_OBJECT
public:
    // Over the jobs data access's single instance, or `service` (tests).
    explicit JobProvider(QObject* parent = nullptr, jobs::SupabaseService* service = nullptr);

    // The root view's provider for `widget`; made at this first lookup. Null
    // outside a root view.
    static JobProvider* of(const QWidget* widget);

    jobs::SupabaseService& supabaseService() const { return *m_service; }
    const QList<Job>& employerJobs() const { return m_employerJobs; }
    const QList<Job>& pendingJobs() const { return m_pendingJobs; }
    const std::optional<Job>& activeJob() const { return m_activeJob; }

    // Notify, read, store (a failed read stores the empty list), notify.
    QCoro::Task<void> loadJobsForEmployer(QString employerId);
    QCoro::Task<void> loadPendingJobsForEmployee(QStringList skills);
    // Read, store (none on failure), notify once.
    QCoro::Task<void> loadActiveJobForEmployee(QString employeeId);
    // True without notifying when the write succeeded; false after one
    // notification when it failed (the job was no longer pending, the step
    // was refused, the network failed).
    QCoro::Task<bool> assignJob(QString jobId, QString employeeId, QString employeeName, UserLocationData location);
    QCoro::Task<bool> updateJobStatus(QString jobId, JobStatus status);
    // Notify, store, notify; true when stored. The id is not kept and
    // employerJobs is not changed: the screen reloads.
    QCoro::Task<bool> createJob(Job job);

signals:
    void changed();

private:
    jobs::SupabaseService* m_service;
    QList<Job> m_employerJobs;
    QList<Job> m_pendingJobs;
    std::optional<Job> m_activeJob;
};
