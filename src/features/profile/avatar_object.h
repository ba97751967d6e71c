#pragma once
// The storage object an avatar picture is uploaded as: "<user id>.<ext>" in
// the bucket "avatar", where <ext> comes from the picked file's name only,
// lower-cased, and must be one of jpg, jpeg, png and webp. The content type
// follows the extension.

#include <QString>

struct AvatarObject {
    QString name;         // e.g. "0b1c…-uuid.png"
    QString contentType;  // e.g. "image/png"
};

// Raises base::AppException for a user id that is not a plain id or a file
// whose name has no allowed picture extension.
AvatarObject avatarObjectFor(const QString& userId, const QString& filePath);
