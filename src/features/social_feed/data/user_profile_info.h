#pragma once
// The author snippet joined into posts and comments from `profiles`: full
// name, username and avatar address, with the display rules the feed uses.

#include <QJsonObject>
#include <QString>

#include <optional>

struct UserProfileInfo {
    std::optional<QString> fullName;
    std::optional<QString> username;
    std::optional<QString> profileAvatarUrl;

    // Reads "full_name", "username" and "profile_avatar_url", each turned
    // into text when present; prints "🔍 Parsing UserProfileInfo: " and the map.
    static UserProfileInfo fromSupabaseJson(const QJsonObject& json);

    // "@username" when the username is not empty, else the full name when not
    // empty, else "Unknown User".
    QString displayName() const;
    // The first characters of the first two pieces of the full name split at
    // every single space, upper-cased ("blue river" gives "BR"); else the
    // username's first character upper-cased; else "U".
    QString initials() const;
};

// The first character of a text (a surrogate pair counts as one); "" for "".
QString firstCharacter(const QString& text);
