/*
 * Resolves the backend client, either the injected one or the process-wide one, and the signed-in
 * user's id, failing quietly or with an exception.
 */
#include "features/social_feed/data/social_data_access.h"

#include "platform/base/app_exception.h"

std::optional<QString> SocialDataAccess::currentUserId() const {
    // Checked before client(), which would throw when no client exists; signed-out is reported as
    // none instead.
    if (!m_client && !supa::SupabaseClient::isInitialized()) return std::nullopt;
    const auto user = client().auth().currentUser();
    if (!user || user->id.isEmpty()) return std::nullopt;
    return user->id;
}

supa::SupabaseClient& SocialDataAccess::client() const {
    return m_client ? *m_client : supa::SupabaseClient::instance();
}

QString SocialDataAccess::requireUserId() const {
    const auto id = currentUserId();
    if (!id) throw base::AppException(QStringLiteral("User not authenticated"));
    return *id;
}
