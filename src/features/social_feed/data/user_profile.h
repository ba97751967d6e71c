#pragma once
// A member's social profile: one `user_profiles` row with the name, avatar
// and birth date of the joined base profile. Built by
// ApiService::_convertToUserProfile.

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

struct UserProfile {
    QString id;
    QString userId;
    QString bio;
    QString website;
    QString location;
    QString phoneNumber;
    QString gender;
    QString profession;
    bool isPrivate = false;
    bool isVerified = false;
    QString category;
    QMap<QString, QString> socialLinks;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> fullName;
    std::optional<QString> profileAvatarUrl;
    std::optional<QDateTime> dateOfBirth;

    // The full name when not empty, else "User".
    QString displayName() const;
    // "U" without a full name; else the first characters of the first two
    // pieces of the name split at every single blank, upper-cased.
    QString initials() const;
    bool hasAvatar() const { return profileAvatarUrl && !profileAvatarUrl->isEmpty(); }
    bool hasBio() const { return !bio.isEmpty(); }
    bool hasLocation() const { return !location.isEmpty(); }
    bool hasWebsite() const { return !website.isEmpty(); }
    bool hasSocialLinks() const { return !socialLinks.isEmpty(); }
};
