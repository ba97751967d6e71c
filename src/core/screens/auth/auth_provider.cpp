/*
 * Implements the session-backed getters. Each call reads the current user from the client and
 * derives the role, employee profile or HrUser from that user's metadata through the authmeta
 * readers. AppStateHost::of walks up the widget tree to the root view that owns the providers. The
 * provider stores nothing; changed() is its only signal of state.
 */
#include "core/screens/auth/auth_provider.h"

#include "core/api/supabase_manager.h"
#include "core/screens/auth/auth_metadata.h"
#include "platform/base/async.h"
#include "platform/supabase/supabase_client.h"

#include <QWidget>

AuthProvider::AuthProvider(QObject* parent) : QObject(parent) {
    // Fails here, like every getter would, when the client was never opened.
    supa::AuthClient& auth = SupabaseManager::instance().client().auth();
    base::startDetached(initializeAuth());
    auth.onAuthStateChange()->listen(this, [this](const supa::AuthState&) { emit changed(); });
}

AppStateHost* AppStateHost::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // dynamic_cast rather than qobject_cast, because AppStateHost is not a QObject. The walk
        // starts at the widget itself, so a root view finds itself.
        if (auto* host = dynamic_cast<AppStateHost*>(const_cast<QWidget*>(w))) return host;
    }
    return nullptr;
}

AuthProvider* AuthProvider::of(const QWidget* widget) {
    AppStateHost* host = AppStateHost::of(widget);
    return host ? host->authProvider() : nullptr;
}

QCoro::Task<void> AuthProvider::initializeAuth() {
    emit changed();
    SupabaseManager::instance().client().auth();
    emit changed();
    co_return;
}

std::optional<supa::User> AuthProvider::currentUser() const {
    return SupabaseManager::instance().client().auth().currentUser();
}

std::optional<QString> AuthProvider::userRoleOf(const std::optional<supa::User>& user) {
    if (!user) return std::nullopt;
    // A role stored as a non-string throws from the reader rather than reading as none.
    return authmeta::text(user->userMetadata, authmeta::role);
}

UserRole AuthProvider::roleEnumOf(const std::optional<supa::User>& user) {
    const std::optional<QString> role = userRoleOf(user);
    // A name that userRoleByName does not recognise falls back to UserRole::unknown, as do no user
    // and no role.
    return role ? userRoleByName(*role, UserRole::unknown) : UserRole::unknown;
}

std::optional<QJsonObject> AuthProvider::employeeProfileOf(const std::optional<supa::User>& user) {
    if (!user) return std::nullopt;
    return authmeta::object(user->userMetadata, authmeta::employeeProfile);
}

std::optional<HrUser> AuthProvider::hrUserOf(const std::optional<supa::User>& user) {
    if (!user) return std::nullopt;
    const QJsonObject& metadata = user->userMetadata;
    // Fills the HrUser fields with defaults: a missing or null full_name becomes an empty string
    // and a missing or null role becomes "unknown". A present value of any type passes through
    // unchanged. For a user never updated, updated_at repeats created_at.
    QJsonObject map{
        {QStringLiteral("id"), user->id},
        {QStringLiteral("email"), user->email},
        {QStringLiteral("full_name"), metadata.contains(authmeta::fullName) && !metadata.value(authmeta::fullName).isNull()
                                          ? metadata.value(authmeta::fullName)
                                          : QJsonValue(QString())},
        {QStringLiteral("role"), metadata.contains(authmeta::role) && !metadata.value(authmeta::role).isNull()
                                     ? metadata.value(authmeta::role)
                                     : QJsonValue(QStringLiteral("unknown"))},
        {QStringLiteral("created_at"), user->createdAt},
        {QStringLiteral("updated_at"), user->updatedAt.value_or(user->createdAt)},
    };
    // Copied only when the key exists, so a stored null passes through as null while an absent key
    // stays absent.
    if (metadata.contains(authmeta::profileImageUrl))
        map.insert(QStringLiteral("profile_image_url"), metadata.value(authmeta::profileImageUrl));
    return HrUser::fromJson(map);
}
