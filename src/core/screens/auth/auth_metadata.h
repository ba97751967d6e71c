#pragma once
// The keys of the auth user's metadata that the application shares, with their
// writers and readers. Sign-up and onboarding write them; the session state,
// the sign-in screen and other modules read them.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace authmeta {

inline const QString fullName = QStringLiteral("full_name");
inline const QString role = QStringLiteral("role");
inline const QString legalConsentAccepted = QStringLiteral("legal_consent_accepted");
inline const QString paymentConsentAccepted = QStringLiteral("payment_consent_accepted");
inline const QString termsVersion = QStringLiteral("terms_version");
inline const QString privacyVersion = QStringLiteral("privacy_version");
inline const QString consentTimestamp = QStringLiteral("consent_timestamp");
inline const QString onboardingCompleted = QStringLiteral("onboarding_completed");
inline const QString employeeProfile = QStringLiteral("employeeProfile");
inline const QString profileImageUrl = QStringLiteral("profile_image_url");

// The version of the terms and the privacy policy that sign-up records.
inline const QString legalVersion = QStringLiteral("1.0.0");

// The metadata written at sign-up.
QJsonObject signUpMetadata(const QString& trimmedFullName, const QString& selectedRole, const QString& timestamp);

// Readers: none when the key is absent (or null); an AppException naming the
// key when the value has another type.
std::optional<QString> text(const QJsonObject& metadata, const QString& key);
std::optional<bool> boolean(const QJsonObject& metadata, const QString& key);
std::optional<QJsonObject> object(const QJsonObject& metadata, const QString& key);

} // namespace authmeta
