#include "features/social_feed/data/user_profile.h"

#include "features/social_feed/data/user_profile_info.h"

#include <QStringList>

QString UserProfile::displayName() const {
    return fullName && !fullName->isEmpty() ? *fullName : QStringLiteral("User");
}

QString UserProfile::initials() const {
    if (!fullName || fullName->isEmpty()) return QStringLiteral("U");
    const QStringList pieces = fullName->split(QLatin1Char(' '));
    QString letters;
    for (int i = 0; i < pieces.size() && i < 2; ++i) letters += firstCharacter(pieces.at(i));
    // A name that starts with blanks gives fewer letters; none at all gives "U".
    return letters.isEmpty() ? QStringLiteral("U") : letters.toUpper();
}
