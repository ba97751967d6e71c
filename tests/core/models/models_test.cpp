/*
 * Tests the HR user record, the user-role names, the ISO date-time helpers and the student profile
 * record. Each record is read from a JSON map with fromJson, which throws base::AppException on a
 * missing or mistyped required key. Where a record is written, toJson gives its keys in a fixed
 * order and reads back to the same values. The role tests fix the exact-case name lookup and the
 * fallbacks used when a name does not match.
 */
#include "core/models/hr_payroll_model.h"
#include "platform/base/json_fields.h"
#include "core/models/student_profile.h"
#include "platform/base/app_exception.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A valid HR user row. created_at has microseconds and a +00:00 offset, and updated_at has a Z
// suffix, so both forms of UTC are read.
QJsonObject hrMap() {
    return QJsonObject{{"id", "u1"},
                       {"email", "a@b.tz"},
                       {"full_name", "Neema"},
                       {"role", "admin"},
                       {"created_at", "2026-01-02T03:04:05.123456+00:00"},
                       {"updated_at", "2026-01-03T03:04:05Z"}};
}

QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// toString prefixes the enum type name. The lookup takes the bare name, is case-sensitive, and
// otherwise returns the fallback it is given.
TEST(UserRoleTest, NamesAndTextForm) {
    EXPECT_EQ(toString(UserRole::employer), "UserRole.employer");
    EXPECT_EQ(toString(UserRole::unknown), "UserRole.unknown");
    EXPECT_EQ(userRoleByName("management", UserRole::unknown), UserRole::management);
    EXPECT_EQ(userRoleByName("Management", UserRole::unknown), UserRole::unknown);
}

// HrUser reads any role that is not an exact enumerator name as employee, including upper case,
// null, a number and a missing key. 'student' also reads as employee, while 'unknown' reads as
// unknown.
TEST(HrUserTest, RoleByNameWithEmployeeFallback) {
    const std::vector<std::pair<QJsonValue, UserRole>> cases{
        {"student", UserRole::employee}, {"unknown", UserRole::unknown}, {"admin", UserRole::admin},
        {"community", UserRole::community}, {"EMPLOYER", UserRole::employee}, {QJsonValue(), UserRole::employee},
        {42, UserRole::employee}};
    for (const auto& [role, expected] : cases) {
        QJsonObject map = hrMap();
        map["role"] = role;
        EXPECT_EQ(HrUser::fromJson(map).role, expected) << role.toVariant().toString().toStdString();
    }
    QJsonObject map = hrMap();
    map.remove("role");
    EXPECT_EQ(HrUser::fromJson(map).role, UserRole::employee);
}

TEST(HrUserTest, ReadsFieldsAndDates) {
    const HrUser user = HrUser::fromJson(hrMap());
    EXPECT_EQ(user.id, "u1");
    EXPECT_EQ(user.email, "a@b.tz");
    EXPECT_EQ(user.fullName, "Neema");
    EXPECT_FALSE(user.profileImageUrl.has_value());
    // Microseconds are read to milliseconds: .123456 becomes 123 ms.
    EXPECT_EQ(user.createdAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 123), Qt::UTC));
    EXPECT_EQ(user.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(user.updatedAt, QDateTime(QDate(2026, 1, 3), QTime(3, 4, 5), Qt::UTC));

    const base::OrderedJsonObject out = user.toJson();
    // profile_image_url is written as an explicit null even though the row had no such key.
    EXPECT_EQ(out.keys(), (QStringList{"id", "email", "full_name", "role", "profile_image_url", "created_at", "updated_at"}));
    EXPECT_EQ(out.value("role").toString(), "admin");
    EXPECT_TRUE(out.value("profile_image_url").isNull());
    // A UTC time is written with three millisecond digits and a Z.
    EXPECT_EQ(out.value("updated_at").toString(), "2026-01-03T03:04:05.000Z");
    EXPECT_EQ(HrUser::fromJson(out.toJsonObject()).updatedAt, user.updatedAt);
}

// Each case breaks one key. A missing optional key is accepted elsewhere, but a wrongly typed one,
// such as a boolean image URL, is refused.
TEST(HrUserTest, RejectsMalformedMaps) {
    const std::vector<std::pair<QString, QJsonValue>> broken{
        {"id", QJsonValue()},        {"email", QJsonValue::Undefined}, {"full_name", 7},
        {"created_at", "yesterday"}, {"updated_at", QJsonValue()},     {"profile_image_url", true}};
    for (const auto& [key, value] : broken) {
        QJsonObject map = hrMap();
        if (value.isUndefined()) map.remove(key);
        else map[key] = value;
        EXPECT_THROW(HrUser::fromJson(map), base::AppException) << key.toStdString();
    }
}

// Text without a zone reads as local time and is written back without one. A space in place of T
// is accepted, and an offset is converted to UTC, so 08:30 at +03:00 becomes 05:30.
TEST(IsoDateTimeTest, ZonesAndLocalTimes) {
    const auto local = base::json::parseIsoDateTime("2026-11-23T08:30:00.5");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local->time(), QTime(8, 30, 0, 500));
    EXPECT_EQ(base::json::isoText(*local), "2026-11-23T08:30:00.500");

    const auto offset = base::json::parseIsoDateTime("2026-11-23 08:30:00+03:00");
    ASSERT_TRUE(offset);
    EXPECT_EQ(*offset, QDateTime(QDate(2026, 11, 23), QTime(5, 30), Qt::UTC));

    // Empty text, month 13 and hour 25 give no value rather than a wrapped or clamped date.
    for (const char* bad : {"", "2026-13-01T00:00:00", "not a date", "2026-01-01T25:00:00"})
        EXPECT_FALSE(base::json::parseIsoDateTime(bad)) << bad;
}

// interests and skill_level fall back to an empty list and Beginner whether they are null, absent
// or an empty array.
TEST(StudentProfileTest, ReadsRowsWithDefaults) {
    const StudentProfile full = StudentProfile::fromJson(parse(
        R"({"user_id":"u","interests":["Robotics","Data Science"],"skill_level":"Advanced",
            "onboarding_completed_at":"2026-05-01T10:00:00+00:00"})"));
    EXPECT_EQ(full.interests, (QStringList{"Robotics", "Data Science"}));
    EXPECT_EQ(full.skillLevel, "Advanced");

    for (const char* row : {R"({"user_id":"u","interests":null,"skill_level":null})", R"({"user_id":"u"})",
                            R"({"user_id":"u","interests":[],"skill_level":null,"onboarding_completed_at":null})"}) {
        const StudentProfile p = StudentProfile::fromJson(parse(row));
        EXPECT_TRUE(p.interests.isEmpty()) << row;
        EXPECT_EQ(p.skillLevel, "Beginner") << row;
    }
}

// Types are strict even for defaulted fields. A string for the interests list, a number inside it,
// a number for a date, and a missing or numeric user_id all throw.
TEST(StudentProfileTest, RejectsWrongTypes) {
    for (const char* row : {R"({"user_id":5,"interests":[]})", R"({"interests":[]})",
                            R"({"user_id":"u","interests":"Robotics"})", R"({"user_id":"u","interests":[1]})",
                            R"({"user_id":"u","skill_level":3})",
                            R"({"user_id":"u","onboarding_completed_at":"soon"})",
                            R"({"user_id":"u","onboarding_completed_at":12})"})
        EXPECT_THROW(StudentProfile::fromJson(parse(row)), base::AppException) << row;
}

} // namespace
