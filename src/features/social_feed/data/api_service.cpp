/*
 * Reads and writes `user_profiles` rows, each joined with its `profiles` row, through the Supabase
 * client. Every read and every write selects the same `profileSelect()` shape, and
 * `_convertToUserProfile` turns that shape into a `UserProfile`. Fetch swallows every failure into
 * "no profile". Create and update log and rethrow. Create first calls fetch to refuse a second
 * profile, and it requires the base `profiles` row before inserting.
 */
#include "features/social_feed/data/api_service.h"

#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/ordered_json.h"

#include <exception>

namespace json = base::json;

QString ApiService::profileSelect() {
    // "*" takes every `user_profiles` column. The embedded `profiles` map carries the three base
    // columns that `_convertToUserProfile` reads.
    return QStringLiteral("*, profiles(full_name, profile_avatar_url, date_of_birth)");
}

UserProfile ApiService::_convertToUserProfile(const QJsonObject& row) {
    const QJsonValue embedded = row.value(QStringLiteral("profiles"));
    UserProfile profile;
    profile.id = json::requireText(row, QStringLiteral("id"));
    profile.userId = json::requireText(row, QStringLiteral("user_id"));
    // Optional text columns that yield no value become empty strings, not unset values.
    profile.bio = json::optionalText(row, QStringLiteral("bio")).value_or(QString());
    profile.website = json::optionalText(row, QStringLiteral("website")).value_or(QString());
    profile.location = json::optionalText(row, QStringLiteral("location")).value_or(QString());
    profile.phoneNumber = json::optionalText(row, QStringLiteral("phone_number")).value_or(QString());
    profile.gender = json::optionalText(row, QStringLiteral("gender")).value_or(QString());
    profile.profession = json::optionalText(row, QStringLiteral("profession")).value_or(QString());
    // The flags fall back to false when the column gives no boolean.
    profile.isPrivate = json::boolOr(row, QStringLiteral("is_private"), false);
    profile.isVerified = json::boolOr(row, QStringLiteral("is_verified"), false);
    profile.category = json::optionalText(row, QStringLiteral("category")).value_or(QString());
    const QJsonValue links = row.value(QStringLiteral("social_links"));
    // A null or absent `social_links` leaves the map empty. Anything other than an object, or any
    // non-text value in it, throws, so one bad link rejects the whole row.
    if (!links.isNull() && !links.isUndefined()) {
        if (!links.isObject()) throw base::AppException(QStringLiteral("\"social_links\" is not a map"));
        const QJsonObject map = links.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().isString())
                throw base::AppException(QStringLiteral("\"social_links\" holds a value that is not a text: ") + it.key());
            profile.socialLinks.insert(it.key(), it.value().toString());
        }
    }
    profile.createdAt = json::requireDateTime(row, QStringLiteral("created_at"));
    profile.updatedAt = json::requireDateTime(row, QStringLiteral("updated_at"));
    // With no embedded map, the name, avatar and birth date stay unset. Any other non-object value
    // throws.
    if (embedded.isObject()) {
        const QJsonObject base = embedded.toObject();
        profile.fullName = json::optionalText(base, QStringLiteral("full_name"));
        profile.profileAvatarUrl = json::optionalText(base, QStringLiteral("profile_avatar_url"));
        // The birth date is parsed only when present as text. Parsing with `requireDateTime` makes
        // an unparsable date throw rather than be skipped.
        if (json::optionalText(base, QStringLiteral("date_of_birth")))
            profile.dateOfBirth = json::requireDateTime(base, QStringLiteral("date_of_birth"));
    } else if (!embedded.isNull() && !embedded.isUndefined()) {
        throw base::AppException(QStringLiteral("\"profiles\" is not a map"));
    }
    return profile;
}

QCoro::Task<std::optional<UserProfile>> ApiService::fetchUserProfile(QString userId) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        base::consolePrint(QStringLiteral("Fetching profile for user: ") + userId);
        const supa::Query query = db
                                      .from(QStringLiteral("user_profiles"))
                                      .select(profileSelect())
                                      .eq(QStringLiteral("user_id"), userId);
        // No matching row yields an empty optional, reported as "no profile".
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!row) {
            base::consolePrint(QStringLiteral("No profile found for user: ") + userId);
            co_return std::nullopt;
        }
        base::consolePrint(QStringLiteral("Profile data received: ") + json::compactText(*row));
        // A malformed row throws here and lands in the catch below, so a bad row also returns an
        // empty optional.
        std::optional<UserProfile> profile = _convertToUserProfile(*row);
        co_return profile;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error fetching user profile: ") + base::errorText(e));
    }
    // Reached only after an exception. Callers cannot tell "no profile" from a failed read.
    co_return std::nullopt;
}

QCoro::Task<UserProfile> ApiService::createUserProfile(UserProfileDraft draft) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        const QString userId = requireUserId();
        base::consolePrint(QStringLiteral("Creating profile for user: ") + userId);
        // Because fetch turns errors into "none", this check only stops profiles it could actually
        // read.
        const std::optional<UserProfile> existing = co_await fetchUserProfile(userId);
        if (existing) throw base::AppException(QStringLiteral("Profile already exists"));

        const supa::Query baseQuery = db
                                          .from(QStringLiteral("profiles"))
                                          .select(QStringLiteral("id, full_name, profile_avatar_url, date_of_birth"))
                                          .eq(QStringLiteral("id"), userId);
        // The base profile is looked up by `id` equal to the user id and must exist before
        // anything is written.
        const std::optional<QJsonObject> baseProfile = co_await baseQuery.maybeSingle();
        if (!baseProfile)
            throw base::AppException(QStringLiteral("Base profile not found. Please complete your basic profile first."));

        QJsonObject links;
        // Without a draft map the empty object is stored, so `social_links` is never null on new
        // rows.
        if (draft.socialLinks) {
            for (auto it = draft.socialLinks->cbegin(); it != draft.socialLinks->cend(); ++it)
                links.insert(it.key(), it.value());
        }
        // One timestamp for both columns, so a new profile has `created_at` equal to `updated_at`.
        const QString now = json::localNowIso();
        const base::OrderedJsonObject row{
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("bio"), draft.bio},
            {QStringLiteral("website"), draft.website},
            {QStringLiteral("location"), draft.location},
            {QStringLiteral("phone_number"), draft.phoneNumber},
            {QStringLiteral("profession"), draft.profession},
            {QStringLiteral("gender"), draft.gender.value_or(QString())},
            {QStringLiteral("category"), draft.category.value_or(QString())},
            {QStringLiteral("is_private"), draft.isPrivate},
            {QStringLiteral("is_verified"), false},
            {QStringLiteral("social_links"), links},
            {QStringLiteral("created_at"), now},
            {QStringLiteral("updated_at"), now},
        };
        // Selecting `profileSelect()` makes the inserted row come back in the same shape that
        // fetch reads.
        const supa::Query insert = db.from(QStringLiteral("user_profiles")).insertOrdered(row).select(profileSelect());
        QJsonObject created;
        try {
            created = co_await insert.single();
        } catch (const supa::PostgrestException& e) {
            // One profile per member: a read that failed above, or a second
            // window creating at the same moment, meets the unique key here.
            if (e.code() == QLatin1String("23505")) throw base::AppException(QStringLiteral("Profile already exists"));
            // Other backend errors reach the caller unchanged.
            throw;
        }
        UserProfile profile = _convertToUserProfile(created);
        base::consolePrint(QStringLiteral("Profile created successfully"));
        co_return profile;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error creating user profile: ") + base::errorText(e));
        throw;
    }
}

QCoro::Task<UserProfile> ApiService::updateUserProfile(QString profileId, QJsonObject changes) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        const QString userId = requireUserId();
        base::consolePrint(QStringLiteral("Updating profile: ") + profileId);
        // `changes` is a by-value copy, so adding `updated_at` leaves the caller's object alone
        // and replaces any `updated_at` it held.
        changes.insert(QStringLiteral("updated_at"), json::localNowIso());
        const supa::Query update = db
                                       .from(QStringLiteral("user_profiles"))
                                       .update(changes)
                                       .eq(QStringLiteral("id"), profileId)
                                       .eq(QStringLiteral("user_id"), userId)
                                       .select(profileSelect());
        // `single()` demands exactly one row, so an update that matches nothing fails here instead
        // of returning an empty profile.
        const QJsonObject row = co_await update.single();
        UserProfile profile = _convertToUserProfile(row);
        base::consolePrint(QStringLiteral("Profile updated successfully"));
        co_return profile;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error updating user profile: ") + base::errorText(e));
        throw;
    }
}
