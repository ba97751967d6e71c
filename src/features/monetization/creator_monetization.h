#pragma once
// A creator's `creator_monetization` row: whether the account is monetized,
// its statistics and its earnings in US dollars.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct CreatorMonetization {
    QString id;
    QString userId;
    bool isMonetized = false;
    std::optional<QDateTime> monetizationEnabledAt;
    qint64 totalViews = 0;
    double totalWatchHours = 0;
    double totalEarnings = 0;
    double pendingEarnings = 0;   // the balance that may be withdrawn
    double lifetimeEarnings = 0;
    std::optional<QString> paymentMethod;
    std::optional<QJsonObject> paymentDetails;

    // Strict: "id" and "user_id" are required texts; every other key may be
    // missing or null (its default) but must have its type when given.
    // Raises base::AppException otherwise.
    static CreatorMonetization fromJson(const QJsonObject& json);
};
