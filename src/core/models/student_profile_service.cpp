/*
 * Fetches the signed-in user's `student_profiles` row through the shared Supabase client and
 * converts it, turning every failure into an empty result.
 */
#include "core/models/student_profile_service.h"

#include "core/api/supabase_manager.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"

QCoro::Task<std::optional<StudentProfile>> StudentProfileService::getMyProfile() {
    try {
        supa::SupabaseClient& client = SupabaseManager::instance().client();
        const std::optional<supa::User> user = client.auth().currentUser();
        // With no user, no query is built or sent.
        if (!user) co_return std::nullopt;
        const supa::Query query =
            client.from(QString::fromUtf8("student_profiles")).select().eq(QString::fromUtf8("user_id"), user->id).limit(1);
        // maybeSingle yields no row when the user has none, which is returned as empty rather than
        // raised.
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!row) co_return std::nullopt;
        co_return StudentProfile::fromJson(*row);
    } catch (const std::exception& e) {
        // Catches std::exception from the client, the query and fromJson alike, prints it, then
        // falls through to the empty return.
        base::consolePrint(QString::fromUtf8("Error fetching student profile: ") + base::errorText(e));
    }
    co_return std::nullopt;
}
