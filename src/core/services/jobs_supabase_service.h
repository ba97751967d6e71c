#pragma once
// The jobs module's data access over `jobs`, `employees` and `locations`.
// One instance for the whole run (instance()); it holds no state and reads
// the process-wide backend client afresh on every call. It lives in the
// namespace `jobs` because the ed-tech module has a data-access class of the
// same name.
//
// Readers catch every failure, print their "Error ..." line and return the
// empty value; writers print their line and rethrow. Row-level security on
// the backend decides what each user may read and write (backend/schema/
// 029_jobs.sql); a write the backend refuses is a failure, never a silent
// success.

#include "core/models/hr_payroll_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace supa {
class RowStream;
class SupabaseClient;
} // namespace supa

namespace jobs {

// Distance and travel time between two positions, at 2.5 minutes per
// kilometre (24 km/h).
struct DistanceAndEta {
    double distance = 0.0;  // metres
    int duration = 0;       // whole minutes
    QDateTime eta;          // local time of arrival

    // `meters` at the travel speed from `now`; a non-finite distance gives
    // the zero result (0 m, 0 minutes, arrival now).
    static DistanceAndEta forDistance(double meters, const QDateTime& now);
    // Minutes for `meters`: meters / 1000 * 2.5, halves rounded away from zero.
    static int travelMinutes(double meters);
};

// The live feed of one employee's newest `locations` row. The first
// delivery is the current state (an empty list, or the newest row); every
// inserted or updated row of that employee delivers again. At most one
// element, the row with the greatest timestamp.
class EmployeeLocationFeed : public QObject {
    Q_OBJECT
public:
    ~EmployeeLocationFeed() override;
    // Ends the deliveries and leaves the realtime channel.
    void cancel();

Q_SIGNALS:
    void locationsChanged(const QList<UserLocationData>& locations);
    // A row that does not convert, a failed first read, a channel failure.
    void failed(const QString& message);

private:
    friend class SupabaseService;
    explicit EmployeeLocationFeed(std::shared_ptr<supa::RowStream> rows);
    std::shared_ptr<supa::RowStream> m_rows;
};

class SupabaseService {
public:
    static SupabaseService& instance();

    // A service over another client than the process-wide one (tests that
    // act as two users at once). The client must outlive the service.
    explicit SupabaseService(supa::SupabaseClient* client);

    // The backend client: the given one, else the process-wide instance
    // (throws when it was never opened).
    supa::SupabaseClient& client() const;

    // Pending jobs that require at least one of `skills` (none for an empty list).
    QCoro::Task<QList<Job>> getPendingJobsForEmployee(QStringList skills) const;
    // The employer's jobs, newest first.
    QCoro::Task<QList<Job>> getJobsForEmployer(QString employerId) const;
    // One job as stored now; none when it is out of reach or the read failed.
    QCoro::Task<std::optional<Job>> getJob(QString jobId) const;
    // The employee's one assigned or in-progress job; none when there is none.
    QCoro::Task<std::optional<Job>> getActiveJobForEmployee(QString employeeId) const;
    // Accepts a pending job: employee, name, position snapshot, "assigned"
    // and the acceptance time. Throws when the job is no longer pending (or
    // the backend refuses the employee).
    QCoro::Task<void> assignJobToEmployee(QString jobId, QString employeeId, QString employeeName,
                                          UserLocationData location) const;
    // The signed-in employee's status step on their own job: assigned to
    // inProgress, inProgress to completed (with the completion time). Any
    // other step, a job not in the expected status or not theirs throws.
    QCoro::Task<void> updateJobStatus(QString jobId, JobStatus status) const;
    // Stores a new job (its empty id is left to the backend); returns the id.
    QCoro::Task<QString> createJob(Job job) const;
    QCoro::Task<QList<EmployeeProfile>> getOnlineEmployees() const;
    QCoro::Task<void> updateEmployeeStatus(QString userId, EmployeeStatus status) const;
    // The stored status of the user's own `employees` row; none when there
    // is no row or the read fails ("Error fetching employee status: ").
    QCoro::Task<std::optional<EmployeeStatus>> getEmployeeStatus(QString userId) const;

    // Publishes one reading: the employee's `employees.current_location`,
    // then a new `locations` row. A failed first write leaves the second
    // untried.
    QCoro::Task<void> updateEmployeeLocation(QString employeeId, UserLocationData location) const;
    // A new `locations` id: a version-4 UUID.
    static QString generateUUID();

    // The live feed of the employee's newest position. Cancel it (or drop
    // it) when done.
    std::shared_ptr<EmployeeLocationFeed> subscribeToEmployeeLocation(const QString& employeeId) const;
    // Never fails: errors print their line and give the zero result.
    QCoro::Task<DistanceAndEta> calculateDistanceAndETA(UserLocationData from, UserLocationData to) const;

private:
    SupabaseService() = default;
    QPointer<supa::SupabaseClient> m_client;
    bool m_givenClient = false;  // false: the process-wide instance
};

} // namespace jobs
