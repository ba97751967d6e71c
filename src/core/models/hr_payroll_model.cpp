#include "core/models/hr_payroll_model.h"

#include "platform/base/json_fields.h"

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
    user.id = base::json::requireText(json, QStringLiteral("id"));
    user.email = base::json::requireText(json, QStringLiteral("email"));
    user.fullName = base::json::requireText(json, QStringLiteral("full_name"));
    const QJsonValue role = json.value(QStringLiteral("role"));
    user.role = role.isString() ? userRoleByName(role.toString(), UserRole::employee) : UserRole::employee;
    user.profileImageUrl = base::json::optionalText(json, QStringLiteral("profile_image_url"));
    user.createdAt = base::json::requireDateTime(json, QStringLiteral("created_at"));
    user.updatedAt = base::json::requireDateTime(json, QStringLiteral("updated_at"));
    return user;
}

QJsonObject HrUser::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("email"), email);
    json.insert(QStringLiteral("full_name"), fullName);
    json.insert(QStringLiteral("role"), userRoleName(role));
    json.insert(QStringLiteral("profile_image_url"), profileImageUrl ? QJsonValue(*profileImageUrl) : QJsonValue());
    json.insert(QStringLiteral("created_at"), base::json::isoText(createdAt));
    json.insert(QStringLiteral("updated_at"), base::json::isoText(updatedAt));
    return json;
}
