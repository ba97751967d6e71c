#pragma once
// Data access of the social profile: one `user_profiles` row per member,
// read and written with the joined base profile (`profiles`).

#include "features/social_feed/data/social_data_access.h"
#include "features/social_feed/data/user_profile.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <optional>

// The fields of a new social profile, as the profile form fills them.
struct UserProfileDraft {
    UserProfileDraft() {}
    QString bio;
    QString website;
    QString location;
    QString phoneNumber;
    QString profession;
    std::optional<QString> gender;    // "" is stored when none
    std::optional<QString> category;  // "" is stored when none
    bool isPrivate = false;
    std::optional<QMap<QString, QString>> socialLinks;  // {} is stored when none
};

class ApiService : public SocialDataAccess {
public:
    ApiService() = default;
    explicit ApiService(supa::SupabaseClient& client) : SocialDataAccess(client) {}

    // The member's social profile; none when there is none or anything
    // fails (printed as "Error fetching user profile: ...").
    QCoro::Task<std::optional<UserProfile>> fetchUserProfile(QString userId) const;

    // Creates the signed-in member's profile. Fails with "User not
    // authenticated", "Profile already exists", "Base profile not found.
    // Please complete your basic profile first." or the backend's error.
    QCoro::Task<UserProfile> createUserProfile(UserProfileDraft draft) const;
    // Updates the signed-in member's own row `profileId` with `changes`
    // (column to value) and a fresh `updated_at`. Fails with "User not
    // authenticated" or the backend's error (also when the row is not the
    // member's own: nothing matches).
    QCoro::Task<UserProfile> updateUserProfile(QString profileId, QJsonObject changes) const;

    // One `user_profiles` row with its embedded `profiles`. Raises
    // base::AppException on a missing or mistyped `id`, `user_id`,
    // `created_at` or `updated_at`, a value of the wrong type, a non-text
    // social link or an unparsable time.
    static UserProfile _convertToUserProfile(const QJsonObject& row);

    // The select text of every read of a profile row.
    static QString profileSelect();
};
