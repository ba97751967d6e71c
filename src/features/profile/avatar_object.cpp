#include "features/profile/avatar_object.h"

#include "platform/base/app_exception.h"

#include <QFileInfo>
#include <QRegularExpression>

AvatarObject avatarObjectFor(const QString& userId, const QString& filePath) {
    // The id becomes the object's name: letters, digits and dashes only, so
    // that it can never name a folder or another user's object.
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9-]+$"));
    if (!plainId.match(userId).hasMatch()) throw base::AppException(QStringLiteral("Invalid user id"));

    const QString fileName = QFileInfo(filePath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    QString type;
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) type = QStringLiteral("image/jpeg");
    else if (extension == QLatin1String("png")) type = QStringLiteral("image/png");
    else if (extension == QLatin1String("webp")) type = QStringLiteral("image/webp");
    else
        throw base::AppException(QStringLiteral("Only JPG, JPEG, PNG or WEBP pictures can be used as an avatar"));
    return {userId + QLatin1Char('.') + extension, type};
}
