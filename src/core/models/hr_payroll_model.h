#pragma once
// Records of the jobs module. So far the signed-in user as that module sees
// them (HrUser) and the user roles; the job, location and employee records
// join them here.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

enum class UserRole { employer, admin, employee, management, community, unknown };

// The bare value name ("employer").
QString userRoleName(UserRole role);
// The text form: "UserRole." followed by the name.
QString toString(UserRole role);
// The role whose bare name equals `text` exactly, or `fallback`.
UserRole userRoleByName(const QString& text, UserRole fallback);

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
    // and "created_at", "updated_at" (ISO-8601). Raises AppException on a
    // missing required text, a value of another type or an unparsable date.
    static HrUser fromJson(const QJsonObject& json);
    // Every key, in the record's order; a missing image URL is written as null.
    QJsonObject toJson() const;
};
