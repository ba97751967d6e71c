/*
 * Reads and writes a `profiles` row as a Profile, checking each value's type, and moves profiles
 * to and from the cached storage::LocalProfile. Every key goes through text(), which accepts only
 * a text, null or a missing key. The date of birth also goes through parseIsoDateTime. Both raise
 * subclasses of base::AppException. Dates are held in local time throughout: parsing converts to
 * local, localIsoText writes local, and fromLocal converts the cached date as well.
 */
#include "core/models/profile.h"

#include "core/storage/backend_rows.h"
#include "platform/base/json_fields.h"


namespace {

const QString kId = QStringLiteral("id");
const QString kFullName = QStringLiteral("full_name");
const QString kSchool = QStringLiteral("school");
const QString kRole = QStringLiteral("role");
const QString kEmail = QStringLiteral("email");
const QString kAvatar = QStringLiteral("profile_avatar_url");
const QString kDateOfBirth = QStringLiteral("date_of_birth");
const QString kCountry = QStringLiteral("country");
const QString kCity = QStringLiteral("city");
const QString kPhone = QStringLiteral("phone_number");
const QString kSkills = QStringLiteral("skills_interests");
const QString kEmergencyName = QStringLiteral("emergency_contact_name");
const QString kEmergencyPhone = QStringLiteral("emergency_contact_phone");

// Labels for the type-error message. text() filters out strings, null and undefined before
// calling, so the default label is not reached from there.
QString typeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::Array: return QStringLiteral("list");
    case QJsonValue::Object: return QStringLiteral("map");
    default: return QStringLiteral("value");
    }
}

std::optional<QString> text(const QJsonObject& row, const QString& key) {
    const QJsonValue value = row.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // Example: "school": 5 raises "type 'number' is not a subtype of type 'String?' (key
    // "school")".
    if (!value.isString())
        throw ProfileTypeError(QStringLiteral("type '%1' is not a subtype of type 'String?' (key \"%2\")")
                                   .arg(typeName(value), key));
    return value.toString();
}

std::optional<QDateTime> date(const QJsonObject& row) {
    // A non-text date raises ProfileTypeError here, before any parse is tried.
    const std::optional<QString> value = text(row, kDateOfBirth);
    if (!value) return std::nullopt;
    return parseIsoDateTime(*value);
}

QJsonValue json(const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null); }

} // namespace

// Converting first keeps the output free of a zone suffix and on the same clock that
// parseIsoDateTime returns.
QString localIsoText(const QDateTime& time) { return base::json::isoText(time.toLocalTime()); }

QDateTime parseIsoDateTime(const QString& text) {
    const std::optional<QDateTime> parsed = base::json::parseIsoDateTime(text);
    if (!parsed) throw ProfileFormatError(QStringLiteral("Invalid date format: ") + text);
    return parsed->toLocalTime();
}

// Built once on the first call; the order matches the insertion order in toJson.
const QStringList& Profile::keys() {
    static const QStringList list{kId,     kFullName, kSchool, kRole,   kEmail,         kAvatar,        kDateOfBirth,
                                  kCountry, kCity,    kPhone,  kSkills, kEmergencyName, kEmergencyPhone};
    return list;
}

Profile Profile::fromJson(const QJsonObject& row) {
    Profile p;
    // Each key is checked as it is read; the first bad value raises and no partial profile is
    // returned.
    p.id = text(row, kId);
    p.fullName = text(row, kFullName);
    p.school = text(row, kSchool);
    p.role = text(row, kRole);
    p.email = text(row, kEmail);
    p.profileAvatarUrl = text(row, kAvatar);
    p.dateOfBirth = date(row);
    p.country = text(row, kCountry);
    p.city = text(row, kCity);
    p.phoneNumber = text(row, kPhone);
    p.skillsInterests = text(row, kSkills);
    p.emergencyContactName = text(row, kEmergencyName);
    p.emergencyContactPhone = text(row, kEmergencyPhone);
    return p;
}

base::OrderedJsonObject Profile::toJson() const {
    base::OrderedJsonObject o;
    o.insert(kId, json(id));
    o.insert(kFullName, json(fullName));
    o.insert(kSchool, json(school));
    o.insert(kRole, json(role));
    o.insert(kEmail, json(email));
    o.insert(kAvatar, json(profileAvatarUrl));
    // An unset date is written as null, like the text fields.
    o.insert(kDateOfBirth, dateOfBirth ? QJsonValue(localIsoText(*dateOfBirth)) : QJsonValue(QJsonValue::Null));
    o.insert(kCountry, json(country));
    o.insert(kCity, json(city));
    o.insert(kPhone, json(phoneNumber));
    o.insert(kSkills, json(skillsInterests));
    o.insert(kEmergencyName, json(emergencyContactName));
    o.insert(kEmergencyPhone, json(emergencyContactPhone));
    return o;
}

Profile Profile::fromLocal(const storage::LocalProfile& record) {
    // userId is the only field checked; every other empty field stays empty.
    if (!record.userId) throw base::AppException(QStringLiteral("The cached profile has no user id"));
    Profile p;
    p.id = record.userId;
    p.fullName = record.fullName;
    p.school = record.school;
    p.role = record.role;
    p.email = record.email;
    p.profileAvatarUrl = record.profileAvatarUrl;
    // The cached date is converted to local time to match what fromJson produces.
    if (record.dateOfBirth) p.dateOfBirth = record.dateOfBirth->toLocalTime();
    p.country = record.country;
    p.city = record.city;
    p.phoneNumber = record.phoneNumber;
    p.skillsInterests = record.skillsInterests;
    p.emergencyContactName = record.emergencyContactName;
    p.emergencyContactPhone = record.emergencyContactPhone;
    return p;
}

storage::LocalProfile Profile::localFromRow(const QJsonObject& row) {
    fromJson(row);  // the record's own type and date checks come first
    // The fromJson result is dropped; only its raising matters, so a malformed row never reaches
    // profileFromRow.
    return storage::profileFromRow(row);
}
