#pragma once
// Records of the jobs module: a field job and its status, a position fix, an
// employee's row of `employees` and its presence, and the signed-in user as
// the jobs module sees them (HrUser). Plain values: no connection, no I/O.
//
// Conversions follow one set of rules:
// - fromJson raises base::AppException on a malformed map (a required text or
//   object missing, a non-number in a number field, an unparsable date-time,
//   a non-text element in a text list); missing optional fields take the
//   defaults documented per field, nothing else is substituted.
// - Enumerations travel as their bare value names ("inProgress"); a text that
//   names no value, a value of another type or a missing key reads as the
//   field's default.
// - toJson writes every key, in the record's fixed order; absent values are
//   null. Date-times are ISO-8601: local times without a zone suffix, UTC
//   times with "Z".

#include "platform/base/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

enum class UserRole { employer, admin, employee, management, community, unknown };

// The bare value name ("employer").
QString userRoleName(UserRole role);
// The text form: "UserRole." followed by the name.
QString toString(UserRole role);
// The role whose bare name equals `text` exactly, or `fallback`.
UserRole userRoleByName(const QString& text, UserRole fallback);

// In this order (screens colour statuses by it).
enum class JobStatus { pending, assigned, inProgress, completed, cancelled };
QString jobStatusName(JobStatus status);
JobStatus jobStatusByName(const QString& text, JobStatus fallback = JobStatus::pending);

enum class EmployeeStatus { offline, online, busy };
QString employeeStatusName(EmployeeStatus status);
EmployeeStatus employeeStatusByName(const QString& text, EmployeeStatus fallback = EmployeeStatus::offline);

// One position fix.
struct UserLocationData {
    double latitude = 0.0;    // degrees; missing or null reads 0.0
    double longitude = 0.0;   // degrees; missing or null reads 0.0
    std::optional<double> altitude;  // metres
    std::optional<double> speed;
    std::optional<double> accuracy;  // metres
    QDateTime timestamp;             // required
    std::optional<QString> address;

    static UserLocationData fromJson(const QJsonObject& json);
    // "latitude", "longitude", "altitude", "speed", "accuracy", "timestamp", "address".
    base::OrderedJsonObject toJson() const;

    // Great-circle distance in metres (haversine on a sphere of radius
    // 6371000 m). Never NaN: rounding cannot push the haversine term outside
    // [0, 1]; non-finite coordinates give a non-finite result.
    double distanceTo(const UserLocationData& other) const;
};

// One row of `jobs`.
struct Job {
    QString id;
    QString employerId;                 // auth user id of the employer
    std::optional<QString> employeeId;  // auth user id of the accepting employee
    QString title;
    QString description;
    QStringList requiredSkills;         // missing or null reads empty
    UserLocationData jobLocation;       // required object
    double estimatedDuration = 0.0;     // hours
    double payRate = 0.0;               // per hour
    JobStatus status = JobStatus::pending;
    QDateTime createdAt;
    std::optional<QDateTime> assignedAt;
    std::optional<QDateTime> completedAt;
    std::optional<QString> employeeName;                      // at acceptance
    std::optional<UserLocationData> employeeLocationSnapshot; // at acceptance

    static Job fromJson(const QJsonObject& json);
    // The fifteen keys: "id", "employer_id", "employee_id", "title",
    // "description", "required_skills", "job_location", "estimated_duration",
    // "pay_rate", "status", "created_at", "assigned_at", "completed_at",
    // "employee_name", "employee_location_snapshot". Nested locations are
    // objects (their own key order is not kept on the wire).
    base::OrderedJsonObject toJson() const;
};

// One row of `employees`.
struct EmployeeProfile {
    QString id;
    QString userId;       // the employee's auth user id
    QString employeeId;   // the staff number
    QString jobTitle;
    QString department;
    double hourlyRate = 0.0;
    EmployeeStatus status = EmployeeStatus::offline;
    QStringList skills;
    std::optional<UserLocationData> currentLocation;
    QDateTime hireDate;
    std::optional<QString> phoneNumber;
    std::optional<QString> address;

    static EmployeeProfile fromJson(const QJsonObject& json);
    // "id", "user_id", "employee_id", "job_title", "department",
    // "hourly_rate", "status", "skills", "current_location", "hire_date",
    // "phone_number", "address".
    base::OrderedJsonObject toJson() const;
};

// The signed-in user as the jobs module sees them; built by AuthProvider.
struct HrUser {
    QString id;
    QString email;
    QString fullName;
    UserRole role = UserRole::employee;
    std::optional<QString> profileImageUrl;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Reads "id", "email", "full_name" (required texts), "role" (by name,
    // `employee` for any other text or none), "profile_image_url" (optional)
    // and "created_at", "updated_at" (ISO-8601).
    static HrUser fromJson(const QJsonObject& json);
    // "id", "email", "full_name", "role", "profile_image_url", "created_at",
    // "updated_at".
    base::OrderedJsonObject toJson() const;
};
