#include "core/models/hr_payroll_model.h"

#include "core/models/json_fields.h"

#include <array>

namespace {
constexpr std::array<std::pair<UserRole, const char*>, 6> kRoles{{
    {UserRole::employer, "employer"},
    {UserRole::admin, "admin"},
    {UserRole::employee, "employee"},
    {UserRole::management, "management"},
    {UserRole::community, "community"},
    {UserRole::unknown, "unknown"},
}};
} // namespace

QString userRoleName(UserRole role) {
    for (const auto& [value, name] : kRoles)
        if (value == role) return QString::fromLatin1(name);
    return QStringLiteral("unknown");
}

QString toString(UserRole role) {
    return QStringLiteral("UserRole.") + userRoleName(role);
}

UserRole userRoleByName(const QString& text, UserRole fallback) {
    for (const auto& [value, name] : kRoles)
        if (text == QLatin1String(name)) return value;
    return fallback;
}

HrUser HrUser::fromJson(const QJsonObject& json) {
    HrUser user;
    user.id = models::requireText(json, QStringLiteral("id"));
    user.email = models::requireText(json, QStringLiteral("email"));
    user.fullName = models::requireText(json, QStringLiteral("full_name"));
    const QJsonValue role = json.value(QStringLiteral("role"));
    user.role = role.isString() ? userRoleByName(role.toString(), UserRole::employee) : UserRole::employee;
    user.profileImageUrl = models::optionalText(json, QStringLiteral("profile_image_url"));
    user.createdAt = models::requireDateTime(json, QStringLiteral("created_at"));
    user.updatedAt = models::requireDateTime(json, QStringLiteral("updated_at"));
    return user;
}

QJsonObject HrUser::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("email"), email);
    json.insert(QStringLiteral("full_name"), fullName);
    json.insert(QStringLiteral("role"), userRoleName(role));
    json.insert(QStringLiteral("profile_image_url"), profileImageUrl ? QJsonValue(*profileImageUrl) : QJsonValue());
    json.insert(QStringLiteral("created_at"), models::isoText(createdAt));
    json.insert(QStringLiteral("updated_at"), models::isoText(updatedAt));
    return json;
}
