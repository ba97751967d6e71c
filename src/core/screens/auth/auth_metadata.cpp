/*
 * Builds the metadata object written at sign-up and reads typed values back out of user metadata.
 * All three readers follow one rule: a missing or null key gives none, a value of the wrong JSON
 * type throws an AppException naming the key, and otherwise the converted value is returned.
 */
#include "core/screens/auth/auth_metadata.h"

#include "platform/base/app_exception.h"

namespace authmeta {

namespace {
// QJsonObject::value gives Undefined for a missing key, so a missing key and an explicit null read
// the same.
bool absent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}
base::AppException wrongType(const QString& key, const QString& expected) {
    return base::AppException(QStringLiteral("user metadata \"%1\" is not %2").arg(key, expected));
}
} // namespace

// Both consent flags are written as true because the sign-up screen calls this only after both
// boxes are ticked. Terms and privacy record the same legalVersion.
QJsonObject signUpMetadata(const QString& trimmedFullName, const QString& selectedRole, const QString& timestamp) {
    return QJsonObject{
        {fullName, trimmedFullName},
        {role, selectedRole},
        {legalConsentAccepted, true},
        {paymentConsentAccepted, true},
        {termsVersion, legalVersion},
        {privacyVersion, legalVersion},
        {consentTimestamp, timestamp},
    };
}

std::optional<QString> text(const QJsonObject& metadata, const QString& key) {
    const QJsonValue value = metadata.value(key);
    if (absent(value)) return std::nullopt;
    // An empty string is still text and is returned as such, not as none.
    if (!value.isString()) throw wrongType(key, QStringLiteral("a text"));
    return value.toString();
}

std::optional<bool> boolean(const QJsonObject& metadata, const QString& key) {
    const QJsonValue value = metadata.value(key);
    if (absent(value)) return std::nullopt;
    if (!value.isBool()) throw wrongType(key, QStringLiteral("a boolean"));
    return value.toBool();
}

std::optional<QJsonObject> object(const QJsonObject& metadata, const QString& key) {
    const QJsonValue value = metadata.value(key);
    if (absent(value)) return std::nullopt;
    if (!value.isObject()) throw wrongType(key, QStringLiteral("an object"));
    return value.toObject();
}

} // namespace authmeta
