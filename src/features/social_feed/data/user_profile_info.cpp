/*
 * Reads the author snippet from a JSON map and derives the display name and initials the feed
 * shows. The shared firstCharacter helper keeps a surrogate pair whole when taking a leading
 * character.
 */
#include "features/social_feed/data/user_profile_info.h"

#include "platform/base/console.h"
#include "platform/base/json_fields.h"

#include <QStringList>

QString firstCharacter(const QString& text) {
    if (text.isEmpty()) return {};
    // A high surrogate followed by a low one, as in a leading emoji, encodes one character, so
    // both code units are kept. left(1) would return half the pair.
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) return text.left(2);
    return text.left(1);
}

UserProfileInfo UserProfileInfo::fromSupabaseJson(const QJsonObject& json) {
    base::consolePrint(QStringLiteral("🔍 Parsing UserProfileInfo: ") + base::json::compactText(json));
    UserProfileInfo info;
    info.fullName = base::json::looseText(json, QStringLiteral("full_name"));
    info.username = base::json::looseText(json, QStringLiteral("username"));
    info.profileAvatarUrl = base::json::looseText(json, QStringLiteral("profile_avatar_url"));
    return info;
}

QString UserProfileInfo::displayName() const {
    if (username && !username->isEmpty()) return QStringLiteral("@") + *username;
    if (fullName && !fullName->isEmpty()) return *fullName;
    return QStringLiteral("Unknown User");
}

QString UserProfileInfo::initials() const {
    if (fullName && !fullName->isEmpty()) {
        const QStringList pieces = fullName->split(QLatin1Char(' '));
        QString letters;
        for (int i = 0; i < pieces.size() && i < 2; ++i) letters += firstCharacter(pieces.at(i));
        // A name of blanks only gives no letter: the next rule decides.
        if (!letters.isEmpty()) return letters.toUpper();
    }
    // Reached when the full name yields no letter: for example, " " splits into two empty pieces.
    // With username "river" the result is then "R".
    if (username && !username->isEmpty()) return firstCharacter(*username).toUpper();
    return QStringLiteral("U");
}
