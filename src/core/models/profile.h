#pragma once
// The signed-in user's base profile: the user's row of the backend table
// `profiles` (13 keys), as the personal profile screen holds it, and its
// conversions to and from the cached LocalProfile record.

#include "core/storage/local_profile.h"
#include "platform/base/app_exception.h"
#include "platform/base/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A row value of the wrong type (e.g. a number where a text belongs).
class ProfileTypeError : public base::AppException {
public:
    using base::AppException::AppException;
};

// A text that should be a date but does not parse as one.
class ProfileFormatError : public base::AppException {
public:
    using base::AppException::AppException;
};

struct Profile {
    std::optional<QString> id;
    std::optional<QString> fullName;
    std::optional<QString> school;
    std::optional<QString> role;
    std::optional<QString> email;
    std::optional<QString> profileAvatarUrl;
    std::optional<QDateTime> dateOfBirth;  // local time
    std::optional<QString> country;
    std::optional<QString> city;
    std::optional<QString> phoneNumber;
    std::optional<QString> skillsInterests;
    std::optional<QString> emergencyContactName;
    std::optional<QString> emergencyContactPhone;

    // The 13 row keys in their fixed order.
    static const QStringList& keys();

    // From a `profiles` row: absent keys read as null; a text key holding
    // another type raises ProfileTypeError; "date_of_birth" must be an
    // ISO-8601 date or date-time text (ProfileFormatError otherwise).
    static Profile fromJson(const QJsonObject& row);
    // The 13 keys in order, nulls included; the date as local ISO-8601
    // date-time text without a zone suffix.
    base::OrderedJsonObject toJson() const;

    // The cached record as a profile; a record without `userId` raises.
    static Profile fromLocal(const storage::LocalProfile& record);
    // A new cache record (auto-increment id) from a `profiles` row, synced
    // now (`needsSync` false). Raises as fromJson does.
    static storage::LocalProfile localFromRow(const QJsonObject& row);

    bool operator==(const Profile&) const = default;
};

// "YYYY-MM-DDTHH:mm:ss.zzz" of `time` in local time, no zone suffix.
QString localIsoText(const QDateTime& time);
// An ISO-8601 date ("2000-01-01") or date-time ("2000-01-01T00:00:00.000",
// optionally with "Z" or an offset) as local time; ProfileFormatError when
// the text is not one.
QDateTime parseIsoDateTime(const QString& text);
