/*
 * Implements the jobs data access and two small helpers. Most SupabaseService methods build a
 * query on the client that client() returns, await it as a coroutine and turn the rows into model
 * records through recordsOf or fromJson. Readers catch any std::exception, print it with their
 * prefix and return an empty list or nullopt; writers print and rethrow. Writes to jobs carry
 * filters on the expected current status (and on the owner for status steps) and ask for the
 * changed row back, so a write that matched no row becomes an exception. EmployeeLocationFeed
 * wraps a RowStream and turns each delivered batch into UserLocationData, while DistanceAndEta
 * turns a distance in metres into minutes and an arrival time.
 */
#include "core/services/jobs_supabase_service.h"

#include "platform/base/app_exception.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/supabase/supabase_client.h"

#include <QUuid>

#include <cmath>
#include <exception>
#include <limits>

namespace jobs {

namespace {

// Table names for the queries. Writes and the status read use kEmployees, while the list of online
// employees is read from kEmployeeDirectory.
const QString kJobs = QStringLiteral("jobs");
const QString kEmployees = QStringLiteral("employees");
// What the jobs screens may read of other employees (no phone, address or position).
const QString kEmployeeDirectory = QStringLiteral("employee_directory");
const QString kLocations = QStringLiteral("locations");

void printError(const QString& prefix, const std::exception& e) { base::consolePrint(prefix + base::errorText(e)); }

// Converts every row through Record::fromJson. A non-object row reaches fromJson as an empty
// object. A throw from fromJson propagates to the caller's catch, so one bad row loses the whole
// list.
template <typename Record>
QList<Record> recordsOf(const QJsonArray& rows) {
    QList<Record> records;
    records.reserve(rows.size());
    for (const QJsonValue& row : rows) records.append(Record::fromJson(row.toObject()));
    return records;
}

// The status a job must have for an employee to move it to `next`.
std::optional<JobStatus> previousStep(JobStatus next) {
    // Only two forward steps exist. Any other target, pending and assigned included, gives
    // nullopt, and updateJobStatus turns that into an exception before it touches the backend.
    switch (next) {
    case JobStatus::inProgress: return JobStatus::assigned;
    case JobStatus::completed: return JobStatus::inProgress;
    default: return std::nullopt;
    }
}

} // namespace

// --- DistanceAndEta

int DistanceAndEta::travelMinutes(double meters) {
    // std::round rounds halves away from zero. For example, 3400 m gives 3.4 * 2.5 = 8.5, which
    // becomes 9 minutes, and 1000 m gives 2.5, which becomes 3. A negative distance gives negative
    // minutes.
    const double minutes = std::round(meters / 1000.0 * 2.5);
    // Casting NaN, infinity or a value beyond the int range to int is undefined behaviour, so such
    // a value throws instead of being converted.
    if (!std::isfinite(minutes) || std::abs(minutes) > double(std::numeric_limits<int>::max()))
        throw base::AppException(QStringLiteral("Unsupported operation: %1 minutes is no whole number").arg(minutes));
    return int(minutes);
}

DistanceAndEta DistanceAndEta::forDistance(double meters, const QDateTime& now) {
    // A non-finite distance returns the zero result here, so travelMinutes never sees it and never
    // throws for it.
    if (!std::isfinite(meters)) return DistanceAndEta{0.0, 0, now};
    const int minutes = travelMinutes(meters);
    // Widening to qint64 keeps minutes * 60 from overflowing int for very long trips. For example,
    // 9 minutes from 12:00 gives an eta of 12:09.
    return DistanceAndEta{meters, minutes, now.addSecs(qint64(minutes) * 60)};
}

// --- EmployeeLocationFeed

EmployeeLocationFeed::EmployeeLocationFeed(std::shared_ptr<supa::RowStream> rows) : m_rows(std::move(rows)) {
    // Each batch replaces the whole list. Conversion is all or nothing: one row that fails emits
    // failed, and that batch gives no locationsChanged.
    connect(m_rows.get(), &supa::RowStream::rowsChanged, this, [this](const QList<QJsonObject>& rows) {
        QList<UserLocationData> locations;
        try {
            for (const QJsonObject& row : rows) locations.append(UserLocationData::fromJson(row));
        } catch (const std::exception& e) {
            emit failed(base::errorText(e));
            return;
        }
        emit locationsChanged(locations);
    });
    // Stream failures are forwarded signal to signal with the message unchanged.
    connect(m_rows.get(), &supa::RowStream::failed, this, &EmployeeLocationFeed::failed);
}

EmployeeLocationFeed::~EmployeeLocationFeed() { cancel(); }

void EmployeeLocationFeed::cancel() {
    // After the first call m_rows is null, so a later cancel (including the one from the
    // destructor) returns at once.
    if (!m_rows) return;
    // Disconnecting before cancelling keeps anything the stream emits while cancelling from
    // reaching this feed.
    disconnect(m_rows.get(), nullptr, this, nullptr);
    m_rows->cancel();
    m_rows.reset();
}

// --- SupabaseService

SupabaseService& SupabaseService::instance() {
    // Built on first call with the private default constructor, so m_givenClient is false and
    // client() uses the process-wide client.
    static SupabaseService service;
    return service;
}

// m_givenClient stays true even after the QPointer turns null, so client() reports the lost client
// instead of falling back to the process-wide one.
SupabaseService::SupabaseService(supa::SupabaseClient* client) : m_client(client), m_givenClient(true) {}

supa::SupabaseClient& SupabaseService::client() const {
    if (!m_givenClient) return supa::SupabaseClient::instance();
    // QPointer becomes null when the given client is destroyed, so a destroyed client gives an
    // exception rather than a dangling reference.
    if (!m_client) throw base::AppException(QStringLiteral("The backend client of this service is gone"));
    return *m_client;
}

QCoro::Task<QList<Job>> SupabaseService::getPendingJobsForEmployee(QStringList skills) const {
    try {
        // This returns before client() is called, so an empty skill list succeeds even when no
        // backend client exists.
        if (skills.isEmpty()) co_return QList<Job>{};  // overlaps nothing
        // The filters are status equal to the pending name and required_skills sharing at least
        // one element with skills.
        const supa::Query query = client()
                                      .from(kJobs)
                                      .select()
                                      .eq(QStringLiteral("status"), jobStatusName(JobStatus::pending))
                                      .ov(QStringLiteral("required_skills"), supa::toValues(skills));
        const supa::PostgrestResponse response = co_await query.execute();
        // A row that fails conversion lands in the catch, and the caller gets an empty list.
        co_return recordsOf<Job>(response.rows());
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error fetching pending jobs: "), e);
    }
    co_return QList<Job>{};
}

QCoro::Task<QList<Job>> SupabaseService::getJobsForEmployer(QString employerId) const {
    try {
        const supa::Query query = client()
                                      .from(kJobs)
                                      .select()
                                      .eq(QStringLiteral("employer_id"), employerId)
                                      .order(QStringLiteral("created_at"), supa::Desc, supa::NullsLast);
        const supa::PostgrestResponse response = co_await query.execute();
        co_return recordsOf<Job>(response.rows());
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error fetching employer jobs: "), e);
    }
    co_return QList<Job>{};
}

QCoro::Task<std::optional<Job>> SupabaseService::getJob(QString jobId) const {
    try {
        const supa::Query query = client().from(kJobs).select().eq(QStringLiteral("id"), jobId);
        // maybeSingle gives nullopt when no row matches, which falls through to the final nullopt
        // without printing anything.
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (row) co_return Job::fromJson(*row);
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error fetching job: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Job>> SupabaseService::getActiveJobForEmployee(QString employeeId) const {
    try {
        const QList<supa::Value> active{jobStatusName(JobStatus::assigned), jobStatusName(JobStatus::inProgress)};
        const supa::Query query = client()
                                      .from(kJobs)
                                      .select()
                                      .eq(QStringLiteral("employee_id"), employeeId)
                                      .in(QStringLiteral("status"), active);
        // Any failure of single() is printed and becomes nullopt, so callers cannot tell "no
        // active job" from a failed read.
        const QJsonObject row = co_await query.single();
        co_return Job::fromJson(row);
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error fetching active job: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<void> SupabaseService::assignJobToEmployee(QString jobId, QString employeeId, QString employeeName,
                                                       UserLocationData location) const {
    try {
        // One timestamp is taken for assigned_at.
        const QString now = base::json::localNowIso();
        const base::OrderedJsonObject change{
            {QStringLiteral("employee_id"), employeeId},
            {QStringLiteral("employee_name"), employeeName},
            {QStringLiteral("employee_location_snapshot"), location.toJson().toJsonObject()},
            {QStringLiteral("status"), jobStatusName(JobStatus::assigned)},
            {QStringLiteral("assigned_at"), now},
        };
        // The extra status = pending filter makes acceptance conditional. If another employee took
        // the job first, no row matches and nothing changes. select() returns the updated row so
        // the outcome can be checked.
        const supa::Query query = client()
                                      .from(kJobs)
                                      .updateOrdered(change)
                                      .eq(QStringLiteral("id"), jobId)
                                      .eq(QStringLiteral("status"), jobStatusName(JobStatus::pending))
                                      .select();
        const std::optional<QJsonObject> updated = co_await query.maybeSingle();
        // An unknown id, a job no longer pending and an update the backend refused all give an
        // empty result and throw here.
        if (!updated) throw base::AppException(QStringLiteral("Job not found or no longer pending"));
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error assigning job: "), e);
        throw;
    }
}

QCoro::Task<void> SupabaseService::updateJobStatus(QString jobId, JobStatus status) const {
    try {
        // The step is checked before the signed-in user, so an invalid target throws even when
        // nobody is signed in.
        const std::optional<JobStatus> expected = previousStep(status);
        if (!expected) {
            throw base::AppException(QStringLiteral("A job cannot be moved to %1").arg(jobStatusName(status)));
        }
        // The owner filter below uses the signed-in user's id rather than a parameter, so only
        // that user's own job can change.
        const std::optional<supa::User> user = client().auth().currentUser();
        if (!user) throw base::AppException(QStringLiteral("Nobody is signed in"));

        base::OrderedJsonObject change{
            {QStringLiteral("status"), jobStatusName(status)},
            {QStringLiteral("updated_at"), base::json::localNowIso()},
        };
        // completed_at and updated_at come from two separate localNowIso calls and can differ
        // slightly.
        if (status == JobStatus::completed) change.insert(QStringLiteral("completed_at"), base::json::localNowIso());
        // The update matches on id, owner and expected current status. For example, moving to
        // completed matches only this user's row while it is inProgress, so a second completion
        // matches nothing and throws.
        const supa::Query query = client()
                                      .from(kJobs)
                                      .updateOrdered(change)
                                      .eq(QStringLiteral("id"), jobId)
                                      .eq(QStringLiteral("employee_id"), user->id)
                                      .eq(QStringLiteral("status"), jobStatusName(*expected))
                                      .select();
        const std::optional<QJsonObject> updated = co_await query.maybeSingle();
        if (!updated) {
            throw base::AppException(QStringLiteral("Job %1 is not yours or not %2")
                                         .arg(jobId, jobStatusName(*expected)));
        }
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error updating job status: "), e);
        throw;
    }
}

QCoro::Task<QString> SupabaseService::createJob(Job job) const {
    try {
        // The insert sends exactly the fields of job.toJson(), in their order.
        base::OrderedJsonObject row = job.toJson();
        // A new job has no id yet: the backend gives it one.
        if (job.id.isEmpty()) row.remove(QStringLiteral("id"));
        const supa::Query query = client().from(kJobs).insertOrdered(row).select();
        const QJsonObject stored = co_await query.single();
        // The id is read from the row the backend stored, so it is the generated id when job.id
        // was empty.
        const QString id = base::json::requireText(stored, QStringLiteral("id"));
        co_return id;
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error creating job: "), e);
        throw;
    }
}

QCoro::Task<QList<EmployeeProfile>> SupabaseService::getOnlineEmployees() const {
    try {
        const supa::Query query = client()
                                      .from(kEmployeeDirectory)
                                      .select()
                                      .eq(QStringLiteral("status"), employeeStatusName(EmployeeStatus::online));
        const supa::PostgrestResponse response = co_await query.execute();
        co_return recordsOf<EmployeeProfile>(response.rows());
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error fetching online employees: "), e);
    }
    co_return QList<EmployeeProfile>{};
}

QCoro::Task<std::optional<EmployeeStatus>> SupabaseService::getEmployeeStatus(QString userId) const {
    try {
        const supa::Query query =
            client().from(kEmployees).select(QStringLiteral("status")).eq(QStringLiteral("user_id"), userId);
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (row) {
            // The text maps back through employeeStatusByName, the counterpart of the
            // employeeStatusName used for writes.
            const EmployeeStatus status = employeeStatusByName(row->value(QStringLiteral("status")).toString());
            co_return status;
        }
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error fetching employee status: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<void> SupabaseService::updateEmployeeStatus(QString userId, EmployeeStatus status) const {
    try {
        const base::OrderedJsonObject change{{QStringLiteral("status"), employeeStatusName(status)}};
        // select() makes the backend return the changed rows, so an update that changed nothing
        // can be detected below.
        const supa::Query query =
            client().from(kEmployees).updateOrdered(change).eq(QStringLiteral("user_id"), userId).select();
        // No row changed (none for this account, or another's row out of
        // reach) is a failed write, not a success.
        if ((co_await query.execute()).rows().isEmpty())
            throw base::AppException(QStringLiteral("No employee record of %1 could be updated").arg(userId));
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error updating employee status: "), e);
        throw;
    }
}

QCoro::Task<void> SupabaseService::updateEmployeeLocation(QString employeeId, UserLocationData location) const {
    try {
        const base::OrderedJsonObject current{
            {QStringLiteral("current_location"), location.toJson().toJsonObject()},
            {QStringLiteral("updated_at"), base::json::localNowIso()},
        };
        // This update does not ask for the changed rows, so matching no employees row is not
        // treated as a failure, and the insert below still runs.
        const supa::Query update =
            client().from(kEmployees).updateOrdered(current).eq(QStringLiteral("user_id"), employeeId);
        co_await update.execute();

        // The location's own JSON supplies the column values, so a locations row uses the same
        // encoding as current_location. The timestamp is the exception: it is rewritten as local
        // time.
        const base::OrderedJsonObject fields = location.toJson();
        const base::OrderedJsonObject row{
            {QStringLiteral("id"), generateUUID()},
            {QStringLiteral("employee_id"), employeeId},
            {QStringLiteral("latitude"), fields.value(QStringLiteral("latitude"))},
            {QStringLiteral("longitude"), fields.value(QStringLiteral("longitude"))},
            {QStringLiteral("altitude"), fields.value(QStringLiteral("altitude"))},
            {QStringLiteral("speed"), fields.value(QStringLiteral("speed"))},
            {QStringLiteral("accuracy"), fields.value(QStringLiteral("accuracy"))},
            {QStringLiteral("timestamp"), base::json::isoText(location.timestamp.toLocalTime())},
            {QStringLiteral("address"), fields.value(QStringLiteral("address"))},
        };
        const supa::Query insert = client().from(kLocations).insertOrdered(row);
        co_await insert.execute();
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error updating employee location: "), e);
        throw;
    }
}

// QUuid::createUuid gives a random UUID. WithoutBraces gives the plain 36-character form with
// hyphens.
QString SupabaseService::generateUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::shared_ptr<EmployeeLocationFeed> SupabaseService::subscribeToEmployeeLocation(const QString& employeeId) const {
    // The stream is keyed by id and filtered to this employee, newest timestamp first, with a
    // limit of one row.
    std::shared_ptr<supa::RowStream> rows = client()
                                                .from(kLocations)
                                                .stream({QStringLiteral("id")})
                                                .eq(QStringLiteral("employee_id"), employeeId)
                                                .order(QStringLiteral("timestamp"), supa::Desc)
                                                .limit(1)
                                                .listen();
    // new is used because the constructor is private and only this friend class may call it;
    // std::make_shared could not reach it.
    return std::shared_ptr<EmployeeLocationFeed>(new EmployeeLocationFeed(std::move(rows)));
}

QCoro::Task<DistanceAndEta> SupabaseService::calculateDistanceAndETA(UserLocationData from,
                                                                     UserLocationData to) const {
    // now is read once, before the try, so the normal result and the zero fallback share the same
    // instant.
    const QDateTime now = base::Clock::now();
    try {
        const double distance = from.distanceTo(to);
        // forDistance would silently give the zero result for a non-finite distance. Throwing here
        // gets the failure printed first, and the same zero result follows.
        if (!std::isfinite(distance)) throw base::AppException(QStringLiteral("The distance is not a finite number"));
        co_return DistanceAndEta::forDistance(distance, now);
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error calculating distance and ETA: "), e);
    }
    const DistanceAndEta zero{0.0, 0, now};
    co_return zero;
}

} // namespace jobs
