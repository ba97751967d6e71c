#pragma once
// A creator's `creator_monetization` row: whether the account is monetized,
// its statistics and its earnings in US dollars, held as whole cents.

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
    qint64 totalEarnings = 0;     // cents
    qint64 pendingEarnings = 0;   // cents: the balance that may be withdrawn
    qint64 lifetimeEarnings = 0;  // cents
    std::optional<QString> paymentMethod;
    std::optional<QJsonObject> paymentDetails;

    // Strict: "id" and "user_id" are required texts; every other key may be
    // missing or null (its default) but must have its type when given.
    // Amounts are read as numbers with two decimals and rounded to the cent.
    // Raises base::AppException otherwise.
    static CreatorMonetization fromJson(const QJsonObject& json);
};
