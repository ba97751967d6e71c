// The profile record: reading backend rows strictly, writing the 13 keys in
// their fixed order, and the conversions to and from the cached record.
#include "core/models/profile.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Invalid text gives a null document, whose object() is empty.
QJsonObject row(const char* json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

// A bare date reads as local midnight. toJson writes all 13 keys with absent ones as null, and it
// turns the date into a local date-time with milliseconds and no zone.
TEST(ProfileRecord, DateOnlyRowIsLocalMidnightAndWritesBackAsDateTimeInKeyOrder) {
    const Profile p = Profile::fromJson(row(R"({"id":"u1","full_name":"Ada","date_of_birth":"1999-12-31","city":null})"));
    ASSERT_TRUE(p.dateOfBirth.has_value());
    EXPECT_EQ(*p.dateOfBirth, QDateTime(QDate(1999, 12, 31), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(p.fullName, QStringLiteral("Ada"));
    EXPECT_FALSE(p.city.has_value());
    EXPECT_FALSE(p.school.has_value());  // absent reads as null

    EXPECT_EQ(p.toJson().toJson(),
              QByteArray(R"({"id":"u1","full_name":"Ada","school":null,"role":null,"email":null,)"
                         R"("profile_avatar_url":null,"date_of_birth":"1999-12-31T00:00:00.000","country":null,)"
                         R"("city":null,"phone_number":null,"skills_interests":null,"emergency_contact_name":null,)"
                         R"("emergency_contact_phone":null})"));
    // Profile::keys() holds the key order that toJson must follow.
    EXPECT_EQ(p.toJson().keys(), Profile::keys());
}

// Every accepted form of date_of_birth. Absent and null give no value, and forms without a zone
// give local midnight. A Z time is converted to local time, so it can land on another local day.
TEST(ProfileRecord, DateOfBirthForms) {
    struct Case {
        const char* json;
        std::optional<QDateTime> expected;
    };
    const QDateTime midnight(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    const Case cases[] = {
        {R"({"id":"u"})", std::nullopt},
        {R"({"id":"u","date_of_birth":null})", std::nullopt},
        {R"({"id":"u","date_of_birth":"2000-01-01"})", midnight},
        {R"({"id":"u","date_of_birth":"2000-01-01T00:00:00.000"})", midnight},
        {R"({"id":"u","date_of_birth":"2000-01-01T00:00:00"})", midnight},
        {R"({"id":"u","date_of_birth":"2000-01-01T00:00:00Z"})",
         QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Profile p = Profile::fromJson(row(c.json));
        EXPECT_EQ(p.dateOfBirth, c.expected);
        // An empty date must be written back as null, not as an invalid date-time string.
        if (!c.expected) {
            EXPECT_TRUE(p.toJson().value("date_of_birth").isNull());
        }
    }
}

// Wrong JSON types raise ProfileTypeError. A string that is not a valid date raises
// ProfileFormatError: an impossible day or hour, another field order, or empty text.
TEST(ProfileRecord, WrongTypesAndBadDatesAreRefused) {
    EXPECT_THROW(Profile::fromJson(row(R"({"id":"u","full_name":42})")), ProfileTypeError);
    EXPECT_THROW(Profile::fromJson(row(R"({"id":"u","phone_number":true})")), ProfileTypeError);
    EXPECT_THROW(Profile::fromJson(row(R"({"id":"u","date_of_birth":19991231})")), ProfileTypeError);
    for (const char* bad : {"yesterday", "1999-13-01", "1999-02-30", "31/12/1999", "1999-12-31T25:00:00", ""}) {
        SCOPED_TRACE(bad);
        QJsonObject r{{"id", "u"}, {"date_of_birth", bad}};
        EXPECT_THROW(Profile::fromJson(r), ProfileFormatError);
    }
}

// localFromRow leaves id for the store to assign, copies the row's id into userId and starts
// needsSync as false. The extra updated_at key does not stop the conversion.
TEST(ProfileRecord, CachedRecordConversions) {
    const QJsonObject backendRow = row(R"({"id":"u7","full_name":"Ada","school":"Hill School","role":"Student",)"
                                       R"("email":"a@x.org","profile_avatar_url":"http://h/a.png","date_of_birth":"1990-05-17",)"
                                       R"("country":"Kenya","city":"Nakuru","phone_number":"+254 700","skills_interests":"Robots",)"
                                       R"("emergency_contact_name":"Bo","emergency_contact_phone":"+254 711","updated_at":"2026-01-01T10:00:00"})");
    const storage::LocalProfile record = Profile::localFromRow(backendRow);
    EXPECT_EQ(record.id, objectdb::kAutoIncrement);
    EXPECT_EQ(record.userId, QStringLiteral("u7"));
    EXPECT_EQ(record.emergencyContactPhone, QStringLiteral("+254 711"));
    EXPECT_FALSE(record.needsSync);
    ASSERT_TRUE(record.dateOfBirth.has_value());
    // The cached date is compared after toLocalTime, so it may be stored in another time spec.
    EXPECT_EQ(record.dateOfBirth->toLocalTime(), QDateTime(QDate(1990, 5, 17), QTime(0, 0), Qt::LocalTime));

    // Back to a profile: the same values as reading the row directly.
    EXPECT_EQ(Profile::fromLocal(record), Profile::fromJson(backendRow));

    // A cached record without a user id cannot become a profile. localFromRow applies the same
    // type checks as fromJson.
    storage::LocalProfile anonymous = record;
    anonymous.userId.reset();
    EXPECT_THROW(Profile::fromLocal(anonymous), base::AppException);
    EXPECT_THROW(Profile::localFromRow(row(R"({"id":"u","city":7})")), ProfileTypeError);
}
