// The jobs records: defaults, enumeration names, malformed rows, key order
// and the great-circle distance.
#include "core/models/hr_payroll_model.h"
#include "platform/base/app_exception.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An invalid literal gives a null document, whose object() is an empty object.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(text).object(); }

// A complete location row with every optional field set. Its timestamp has no zone, so it reads as
// local time and is written back with milliseconds and no suffix.
QJsonObject locationMap() {
    return parse(R"({"latitude":-1.29,"longitude":36.82,"altitude":1700.5,"speed":3,"accuracy":5.5,
                     "timestamp":"2026-02-03T10:11:12.345","address":"Ngong Road"})");
}

// A pending job row with every nullable field null. job_location is inserted after parsing so the
// nested object comes from the shared location helper.
QJsonObject jobRow() {
    QJsonObject row = parse(R"({"id":"j1","employer_id":"e1","employee_id":null,"title":"Fix tap",
        "description":"Leaks","required_skills":["Plumbing"],"estimated_duration":1.5,"pay_rate":20,
        "status":"pending","created_at":"2026-02-03T09:00:00","assigned_at":null,"completed_at":null,
        "employee_name":null,"employee_location_snapshot":null})");
    row["job_location"] = locationMap();
    return row;
}

QJsonObject employeeRow() {
    return parse(R"({"id":"r1","user_id":"u1","employee_id":"EMP-1","job_title":"Technician",
        "department":"Ops","hourly_rate":18.5,"status":"online","skills":["Plumbing","Wiring"],
        "current_location":null,"hire_date":"2024-03-04","phone_number":null,"address":"Kilimani"})");
}

// Only the coordinates and the current time are set, so the optional fields stay empty, which the
// bare-location JSON check below relies on.
UserLocationData at(double latitude, double longitude) {
    UserLocationData location;
    location.latitude = latitude;
    location.longitude = longitude;
    location.timestamp = QDateTime::currentDateTime();
    return location;
}

// A status matches only the exact bare enumerator name. Snake case, upper case, a qualified name,
// null, a missing key and a number all fall back to the field default: pending for jobs and
// offline for employees.
TEST(JobRecords, EnumerationsReadByExactBareNameWithFieldDefaults) {
    const std::vector<std::pair<QJsonValue, JobStatus>> jobCases{
        {"inProgress", JobStatus::inProgress}, {"cancelled", JobStatus::cancelled},
        {"in_progress", JobStatus::pending},   {"INPROGRESS", JobStatus::pending},
        {"JobStatus.assigned", JobStatus::pending}, {QJsonValue(), JobStatus::pending},
        {QJsonValue::Undefined, JobStatus::pending}, {3, JobStatus::pending}};
    for (const auto& [status, expected] : jobCases) {
        QJsonObject row = jobRow();
        // Undefined marks the missing-key case, so the key is removed rather than set.
        if (status.isUndefined()) row.remove("status");
        else row["status"] = status;
        EXPECT_EQ(Job::fromJson(row).status, expected) << status.toVariant().toString().toStdString();
    }
    const std::vector<std::pair<QJsonValue, EmployeeStatus>> employeeCases{
        {"busy", EmployeeStatus::busy}, {"online", EmployeeStatus::online}, {"away", EmployeeStatus::offline},
        {QJsonValue(), EmployeeStatus::offline}};
    for (const auto& [status, expected] : employeeCases) {
        QJsonObject row = employeeRow();
        row["status"] = status;
        EXPECT_EQ(EmployeeProfile::fromJson(row).status, expected);
    }
    // The name functions return the same bare names, so a written status reads back unchanged.
    EXPECT_EQ(jobStatusName(JobStatus::inProgress), "inProgress");
    EXPECT_EQ(employeeStatusName(EmployeeStatus::busy), "busy");
}

// Reads a full row, then the defaults for keys that may be absent, then a row in the assigned
// state with an employee and a snapshot.
TEST(JobRecords, JobReadsEveryFieldAndItsDefaults) {
    const Job job = Job::fromJson(jobRow());
    EXPECT_EQ(job.id, "j1");
    EXPECT_FALSE(job.employeeId);
    EXPECT_EQ(job.requiredSkills, QStringList{"Plumbing"});
    EXPECT_DOUBLE_EQ(job.payRate, 20.0) << "an integer reads as a real";
    EXPECT_DOUBLE_EQ(job.jobLocation.latitude, -1.29);
    EXPECT_EQ(job.jobLocation.address, "Ngong Road");
    // A created_at with no zone becomes local time, not UTC.
    EXPECT_EQ(job.createdAt, QDateTime(QDate(2026, 2, 3), QTime(9, 0), Qt::LocalTime));
    EXPECT_FALSE(job.employeeLocationSnapshot);

    QJsonObject sparse = jobRow();
    // These five keys may be absent: lists read empty, numbers read zero and the optional ones
    // stay empty.
    for (const char* key : {"required_skills", "estimated_duration", "pay_rate", "employee_name", "assigned_at"})
        sparse.remove(key);
    const Job defaults = Job::fromJson(sparse);
    EXPECT_TRUE(defaults.requiredSkills.isEmpty());
    EXPECT_EQ(defaults.estimatedDuration, 0.0);
    EXPECT_EQ(defaults.payRate, 0.0);

    QJsonObject assigned = jobRow();
    assigned["employee_id"] = "w1";
    assigned["status"] = "assigned";
    // An offset is converted to UTC, so 09:30 at +03:00 becomes 06:30 UTC in the check below.
    assigned["assigned_at"] = "2026-02-03T09:30:00+03:00";
    assigned["employee_location_snapshot"] = locationMap();
    const Job taken = Job::fromJson(assigned);
    EXPECT_EQ(taken.employeeId, "w1");
    EXPECT_EQ(*taken.assignedAt, QDateTime(QDate(2026, 2, 3), QTime(6, 30), Qt::UTC));
    ASSERT_TRUE(taken.employeeLocationSnapshot);
    EXPECT_EQ(taken.employeeLocationSnapshot->altitude, 1700.5);
}

// Each case breaks one key of an otherwise valid row: a required key missing or null, a wrong JSON
// type, a number given as text, a mixed array or an unparsable date. Each one must throw
// base::AppException rather than fall back to a default. The snapshot case shows that a nested
// location without a timestamp is refused as strictly as a top-level one.
TEST(JobRecords, MalformedRowsFailToConvert) {
    struct Case {
        const char* record;
        const char* key;
        QJsonValue value;  // Undefined: the key is removed
    };
    const std::vector<Case> cases{
        {"job", "job_location", QJsonValue::Undefined},
        {"job", "job_location", "here"},
        {"job", "created_at", QJsonValue::Undefined},
        {"job", "created_at", "yesterday"},
        {"job", "id", QJsonValue()},
        {"job", "title", 5},
        {"job", "pay_rate", "25"},
        {"job", "required_skills", QJsonArray{"Plumbing", 1}},
        {"job", "assigned_at", "soon"},
        {"job", "employee_location_snapshot", QJsonObject{{"latitude", 1}}},
        {"employee", "hire_date", QJsonValue::Undefined},
        {"employee", "department", QJsonValue()},
        {"employee", "hourly_rate", true},
        {"employee", "skills", "Plumbing"},
        {"location", "timestamp", QJsonValue::Undefined},
        {"location", "latitude", "-1.29"},
        {"location", "address", 7},
    };
    for (const Case& c : cases) {
        const QString record = QString::fromLatin1(c.record);
        // The record name picks which base row to break; any name other than job or employee uses
        // the location map.
        QJsonObject row = record == "job" ? jobRow() : record == "employee" ? employeeRow() : locationMap();
        if (c.value.isUndefined()) row.remove(c.key);
        else row[c.key] = c.value;
        // The lambda lets one EXPECT_THROW cover three converters whose results are discarded.
        const auto convert = [&] {
            if (record == "job") Job::fromJson(row);
            else if (record == "employee") EmployeeProfile::fromJson(row);
            else UserLocationData::fromJson(row);
        };
        EXPECT_THROW(convert(), base::AppException) << c.record << " " << c.key;
    }
}

// With only a timestamp, the coordinates read as zero instead of throwing, while a latitude given
// as text does throw. The optional fields stay empty, and a Z suffix gives a UTC time.
TEST(JobRecords, LocationWithoutCoordinatesReadsZeroAndKeepsAbsentFieldsAbsent) {
    const UserLocationData location = UserLocationData::fromJson(parse(R"({"timestamp":"2026-02-03T10:00:00Z"})"));
    EXPECT_EQ(location.latitude, 0.0);
    EXPECT_EQ(location.longitude, 0.0);
    // One check covers all four optionals, and any of them being set fails it.
    EXPECT_FALSE(location.altitude || location.speed || location.accuracy || location.address);
    EXPECT_EQ(location.timestamp.timeSpec(), Qt::UTC);
}

// toJson writes every key in a fixed order, null ones included, and reading that output again
// gives identical JSON.
TEST(JobRecords, ToJsonWritesEveryKeyInItsFixedOrderAndRoundTrips) {
    QJsonObject row = jobRow();
    const Job job = Job::fromJson(row);
    // The keys list is compared, so both the order and the set of keys are checked.
    const base::OrderedJsonObject json = job.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"id", "employer_id", "employee_id", "title", "description", "required_skills",
                                        "job_location", "estimated_duration", "pay_rate", "status", "created_at",
                                        "assigned_at", "completed_at", "employee_name",
                                        "employee_location_snapshot"}));
    for (const char* key : {"employee_id", "assigned_at", "completed_at", "employee_name", "employee_location_snapshot"})
        EXPECT_TRUE(json.value(key).isNull()) << key;
    EXPECT_EQ(json.value("status").toString(), "pending");
    // A whole-second local time is written with three zero milliseconds and no zone suffix.
    EXPECT_EQ(json.value("created_at").toString(), "2026-02-03T09:00:00.000");
    EXPECT_EQ(json.value("job_location").toObject().value("timestamp").toString(), "2026-02-03T10:11:12.345");
    const Job again = Job::fromJson(json.toJsonObject());
    // Comparing the two ordered objects checks that a read and write cycle changes neither the
    // values nor the key order.
    EXPECT_EQ(again.toJson(), json);

    const UserLocationData location = UserLocationData::fromJson(locationMap());
    EXPECT_EQ(location.toJson().keys(),
              (QStringList{"latitude", "longitude", "altitude", "speed", "accuracy", "timestamp", "address"}));
    UserLocationData bare = at(1, 2);
    // A UTC timestamp is written with a Z suffix, unlike the local ones above, and empty optionals
    // are written as explicit nulls.
    bare.timestamp = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    EXPECT_EQ(bare.toJson().toJson(),
              R"({"latitude":1,"longitude":2,"altitude":null,"speed":null,"accuracy":null,)"
              R"("timestamp":"2026-01-01T08:00:00.000Z","address":null})");

    const EmployeeProfile employee = EmployeeProfile::fromJson(employeeRow());
    EXPECT_EQ(employee.toJson().keys(),
              (QStringList{"id", "user_id", "employee_id", "job_title", "department", "hourly_rate", "status", "skills",
                           "current_location", "hire_date", "phone_number", "address"}));
    EXPECT_EQ(employee.toJson().value("status").toString(), "online");
    // The date-only hire_date must survive the round trip through toJson.
    EXPECT_EQ(EmployeeProfile::fromJson(employee.toJson().toJsonObject()).hireDate, employee.hireDate);
}

// Great-circle distances in metres on a sphere of radius 6371000 m.
TEST(JobRecords, HaversineDistance) {
    EXPECT_EQ(at(-1.29, 36.82).distanceTo(at(-1.29, 36.82)), 0.0);
    // One degree of arc is 6371000 × π / 180 ≈ 111194.93 m, the same along the equator and along a
    // meridian.
    EXPECT_NEAR(at(0, 0).distanceTo(at(0, 1)), 111194.93, 0.005);
    EXPECT_NEAR(at(0, 0).distanceTo(at(1, 0)), 111194.93, 0.005);
    EXPECT_NEAR(at(1, 0).distanceTo(at(0, 0)), 111194.93, 0.005) << "symmetric";
    // Antipodes: half the circumference, never NaN from rounding.
    const double half = at(10, 20).distanceTo(at(-10, -160));
    // (10, 20) and (-10, -160) are antipodal: the latitudes are negated and the longitudes are 180
    // degrees apart. The expected distance is π × 6371000 ≈ 20015087 m.
    EXPECT_FALSE(std::isnan(half));
    EXPECT_NEAR(half, M_PI * 6371000.0, 1.0);
    // An infinite latitude must give a non-finite result, not a plausible finite distance.
    EXPECT_FALSE(std::isfinite(at(std::numeric_limits<double>::infinity(), 0).distanceTo(at(0, 0))));
}

} // namespace
