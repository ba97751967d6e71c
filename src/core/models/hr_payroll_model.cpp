/*
 * Converts the jobs module's records (position fixes, jobs, employee rows and the signed-in user)
 * between QJsonObject maps and typed structs, and measures the distance between two fixes. Three
 * name tables pair each enumeration value with its wire name. nameOf, valueOf and enumField search
 * these tables linearly, so writing and reading a status always go through the same table. Each
 * fromJson reads its fields one by one through base::json helpers, which raise on a malformed
 * required field, and nested location maps go through UserLocationData::fromJson. Each toJson
 * builds an OrderedJsonObject whose initializer order is the key order, and uses orNull to write
 * absent optionals as JSON null.
 */
#include "core/models/hr_payroll_model.h"

#include "platform/base/json_fields.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace json = base::json;

namespace {

// Each enumeration's values with their bare names, in declaration order.
template <typename E, std::size_t N>
using NameTable = std::array<std::pair<E, const char*>, N>;

// valueOf returns the first entry whose name matches, so each name must appear once for a
// name-to-value round trip to hold.
constexpr NameTable<UserRole, 6> kRoles{{
    {UserRole::employer, "employer"},
    {UserRole::admin, "admin"},
    {UserRole::employee, "employee"},
    {UserRole::management, "management"},
    {UserRole::community, "community"},
    {UserRole::unknown, "unknown"},
}};

// Names keep the enumerators' exact spelling, including the camel case of inProgress, because
// reading compares them case-sensitively.
constexpr NameTable<JobStatus, 5> kJobStatuses{{
    {JobStatus::pending, "pending"},
    {JobStatus::assigned, "assigned"},
    {JobStatus::inProgress, "inProgress"},
    {JobStatus::completed, "completed"},
    {JobStatus::cancelled, "cancelled"},
}};

// The first entry, offline, is also what nameOf writes for a value that is not in the table.
constexpr NameTable<EmployeeStatus, 3> kEmployeeStatuses{{
    {EmployeeStatus::offline, "offline"},
    {EmployeeStatus::online, "online"},
    {EmployeeStatus::busy, "busy"},
}};

// Linear search over a few entries. A value not listed (for example one made by a cast) yields the
// first entry's name rather than an empty text.
template <typename E, std::size_t N>
QString nameOf(const NameTable<E, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return QString::fromLatin1(name);
    return QString::fromLatin1(table.front().second);
}

// Exact, case-sensitive match against the Latin-1 names, so "Pending", " pending" or an empty text
// all return the fallback.
template <typename E, std::size_t N>
E valueOf(const NameTable<E, N>& table, const QString& text, E fallback) {
    for (const auto& [v, name] : table)
        if (text == QLatin1String(name)) return v;
    return fallback;
}

// An enumeration field: a text naming no value, another type or no key at
// all reads as the fallback.
template <typename E, std::size_t N>
E enumField(const NameTable<E, N>& table, const QJsonObject& json, const QString& key, E fallback) {
    const QJsonValue value = json.value(key);
    // A number such as 2 is not taken as an index; like a missing key, it gives the fallback.
    return value.isString() ? valueOf(table, value.toString(), fallback) : fallback;
}

// An empty optional becomes a default QJsonValue, which is JSON null, so toJson still writes the
// key.
QJsonValue orNull(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }
QJsonValue orNull(const std::optional<double>& number) { return number ? QJsonValue(*number) : QJsonValue(); }
// A set time is written with json::isoText, the same writer the required date-time fields use.
QJsonValue orNull(const std::optional<QDateTime>& time) {
    return time ? QJsonValue(json::isoText(*time)) : QJsonValue();
}
QJsonValue orNull(const std::optional<UserLocationData>& location) {
    return location ? QJsonValue(location->toJson().toJsonObject()) : QJsonValue();
}

// When optionalObject yields nothing, there is no fix. A present map is parsed fully, so a nested
// fix lacking its timestamp raises and fails the whole enclosing record.
std::optional<UserLocationData> optionalLocation(const QJsonObject& object, const QString& key) {
    const std::optional<QJsonObject> value = json::optionalObject(object, key);
    if (!value) return std::nullopt;
    return UserLocationData::fromJson(*value);
}

} // namespace

QString userRoleName(UserRole role) { return nameOf(kRoles, role); }

// This is the prefixed form, e.g. "UserRole.admin". userRoleName and toJson use the bare name
// instead.
QString toString(UserRole role) { return QStringLiteral("UserRole.") + userRoleName(role); }

UserRole userRoleByName(const QString& text, UserRole fallback) { return valueOf(kRoles, text, fallback); }

QString jobStatusName(JobStatus status) { return nameOf(kJobStatuses, status); }

JobStatus jobStatusByName(const QString& text, JobStatus fallback) { return valueOf(kJobStatuses, text, fallback); }

QString employeeStatusName(EmployeeStatus status) { return nameOf(kEmployeeStatuses, status); }

EmployeeStatus employeeStatusByName(const QString& text, EmployeeStatus fallback) {
    return valueOf(kEmployeeStatuses, text, fallback);
}

// --- UserLocationData

UserLocationData UserLocationData::fromJson(const QJsonObject& object) {
    // Starts from default values and fills the fields in order; any helper that raises abandons
    // the partly built record.
    UserLocationData location;
    location.latitude = json::numberOr(object, QStringLiteral("latitude"), 0.0);
    location.longitude = json::numberOr(object, QStringLiteral("longitude"), 0.0);
    location.altitude = json::optionalNumber(object, QStringLiteral("altitude"));
    location.speed = json::optionalNumber(object, QStringLiteral("speed"));
    location.accuracy = json::optionalNumber(object, QStringLiteral("accuracy"));
    // The only required field of a fix: a missing or unparsable "timestamp" raises.
    location.timestamp = json::requireDateTime(object, QStringLiteral("timestamp"));
    location.address = json::optionalText(object, QStringLiteral("address"));
    return location;
}

base::OrderedJsonObject UserLocationData::toJson() const {
    return base::OrderedJsonObject{
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("altitude"), orNull(altitude)},
        {QStringLiteral("speed"), orNull(speed)},
        {QStringLiteral("accuracy"), orNull(accuracy)},
        {QStringLiteral("timestamp"), json::isoText(timestamp)},
        {QStringLiteral("address"), orNull(address)},
    };
}

double UserLocationData::distanceTo(const UserLocationData& other) const {
    constexpr double earthRadius = 6371000.0;
    constexpr double radiansPerDegree = 0.017453292519943295;
    // Worked example: (0, 0) to (0, 1) gives deltaLambda ≈ 0.0174533 rad, sinLambda ≈ 0.0087265, a
    // ≈ 0.0000762, c ≈ 0.0174533 and a distance of about 111195 m.
    const double phi1 = latitude * radiansPerDegree;
    const double phi2 = other.latitude * radiansPerDegree;
    const double deltaPhi = (other.latitude - latitude) * radiansPerDegree;
    const double deltaLambda = (other.longitude - longitude) * radiansPerDegree;
    const double sinPhi = std::sin(deltaPhi / 2);
    const double sinLambda = std::sin(deltaLambda / 2);
    // a is the haversine of the central angle between the two points, built from the latitude
    // difference and the longitude difference weighted by both cosines.
    double a = sinPhi * sinPhi + std::cos(phi1) * std::cos(phi2) * sinLambda * sinLambda;
    // Rounding can leave `a` a hair above 1 for antipodal points, where
    // sqrt(1 - a) would be NaN.
    if (std::isfinite(a)) a = std::clamp(a, 0.0, 1.0);
    // atan2 of sqrt(a) and sqrt(1 - a) gives the central angle in radians: 0 for identical points
    // and π for antipodes.
    const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
    return earthRadius * c;
}

// --- Job

Job Job::fromJson(const QJsonObject& object) {
    Job job;
    // The ids, title and description are required texts; a missing one raises before any later
    // field is read.
    job.id = json::requireText(object, QStringLiteral("id"));
    job.employerId = json::requireText(object, QStringLiteral("employer_id"));
    job.employeeId = json::optionalText(object, QStringLiteral("employee_id"));
    job.title = json::requireText(object, QStringLiteral("title"));
    job.description = json::requireText(object, QStringLiteral("description"));
    job.requiredSkills = json::textList(object, QStringLiteral("required_skills"));
    // job_location must be a map, and its contents follow UserLocationData::fromJson, including
    // the required timestamp.
    job.jobLocation = UserLocationData::fromJson(json::requireObject(object, QStringLiteral("job_location")));
    job.estimatedDuration = json::numberOr(object, QStringLiteral("estimated_duration"), 0.0);
    job.payRate = json::numberOr(object, QStringLiteral("pay_rate"), 0.0);
    // A status that is unknown, not a text or missing reads as pending instead of raising.
    job.status = enumField(kJobStatuses, object, QStringLiteral("status"), JobStatus::pending);
    job.createdAt = json::requireDateTime(object, QStringLiteral("created_at"));
    job.assignedAt = json::optionalDateTime(object, QStringLiteral("assigned_at"));
    job.completedAt = json::optionalDateTime(object, QStringLiteral("completed_at"));
    job.employeeName = json::optionalText(object, QStringLiteral("employee_name"));
    job.employeeLocationSnapshot = optionalLocation(object, QStringLiteral("employee_location_snapshot"));
    return job;
}

base::OrderedJsonObject Job::toJson() const {
    // status is written by its bare name, so fromJson of this output restores the same status.
    return base::OrderedJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("employer_id"), employerId},
        {QStringLiteral("employee_id"), orNull(employeeId)},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), description},
        {QStringLiteral("required_skills"), QJsonArray::fromStringList(requiredSkills)},
        {QStringLiteral("job_location"), jobLocation.toJson().toJsonObject()},
        {QStringLiteral("estimated_duration"), estimatedDuration},
        {QStringLiteral("pay_rate"), payRate},
        {QStringLiteral("status"), jobStatusName(status)},
        {QStringLiteral("created_at"), json::isoText(createdAt)},
        {QStringLiteral("assigned_at"), orNull(assignedAt)},
        {QStringLiteral("completed_at"), orNull(completedAt)},
        {QStringLiteral("employee_name"), orNull(employeeName)},
        {QStringLiteral("employee_location_snapshot"), orNull(employeeLocationSnapshot)},
    };
}

// --- EmployeeProfile

EmployeeProfile EmployeeProfile::fromJson(const QJsonObject& object) {
    EmployeeProfile profile;
    profile.id = json::requireText(object, QStringLiteral("id"));
    profile.userId = json::requireText(object, QStringLiteral("user_id"));
    // Unlike Job's optional employee_id, here employee_id is a required text.
    profile.employeeId = json::requireText(object, QStringLiteral("employee_id"));
    profile.jobTitle = json::requireText(object, QStringLiteral("job_title"));
    profile.department = json::requireText(object, QStringLiteral("department"));
    profile.hourlyRate = json::numberOr(object, QStringLiteral("hourly_rate"), 0.0);
    // A status that cannot be read becomes offline.
    profile.status = enumField(kEmployeeStatuses, object, QStringLiteral("status"), EmployeeStatus::offline);
    profile.skills = json::textList(object, QStringLiteral("skills"));
    profile.currentLocation = optionalLocation(object, QStringLiteral("current_location"));
    profile.hireDate = json::requireDateTime(object, QStringLiteral("hire_date"));
    profile.phoneNumber = json::optionalText(object, QStringLiteral("phone_number"));
    profile.address = json::optionalText(object, QStringLiteral("address"));
    return profile;
}

base::OrderedJsonObject EmployeeProfile::toJson() const {
    return base::OrderedJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("employee_id"), employeeId},
        {QStringLiteral("job_title"), jobTitle},
        {QStringLiteral("department"), department},
        {QStringLiteral("hourly_rate"), hourlyRate},
        {QStringLiteral("status"), employeeStatusName(status)},
        {QStringLiteral("skills"), QJsonArray::fromStringList(skills)},
        {QStringLiteral("current_location"), orNull(currentLocation)},
        {QStringLiteral("hire_date"), json::isoText(hireDate)},
        {QStringLiteral("phone_number"), orNull(phoneNumber)},
        {QStringLiteral("address"), orNull(address)},
    };
}

// --- HrUser

HrUser HrUser::fromJson(const QJsonObject& object) {
    HrUser user;
    user.id = json::requireText(object, QStringLiteral("id"));
    user.email = json::requireText(object, QStringLiteral("email"));
    user.fullName = json::requireText(object, QStringLiteral("full_name"));
    // A text outside the table reads as employee, while the text "unknown" maps to
    // UserRole::unknown.
    user.role = enumField(kRoles, object, QStringLiteral("role"), UserRole::employee);
    user.profileImageUrl = json::optionalText(object, QStringLiteral("profile_image_url"));
    user.createdAt = json::requireDateTime(object, QStringLiteral("created_at"));
    user.updatedAt = json::requireDateTime(object, QStringLiteral("updated_at"));
    return user;
}

base::OrderedJsonObject HrUser::toJson() const {
    // role goes out by its bare name, which is the form fromJson accepts.
    return base::OrderedJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("email"), email},
        {QStringLiteral("full_name"), fullName},
        {QStringLiteral("role"), userRoleName(role)},
        {QStringLiteral("profile_image_url"), orNull(profileImageUrl)},
        {QStringLiteral("created_at"), json::isoText(createdAt)},
        {QStringLiteral("updated_at"), json::isoText(updatedAt)},
    };
}
