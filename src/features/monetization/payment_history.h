#pragma once
// One `payment_history` row: a payout request and its status.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct PaymentHistory {
    QString id;
    QString userId;
    qint64 amount = 0;  // US dollars, in cents
    QString currency = QStringLiteral("USD");
    QString paymentMethod;
    QString status;     // "pending", "processing", "completed" or set elsewhere
    std::optional<QString> transactionId;
    std::optional<QJsonObject> paymentDetails;
    QDateTime requestedAt;
    std::optional<QDateTime> processedAt;
    std::optional<QString> notes;

    // Strict: "id", "user_id", "payment_method", "status" and "requested_at"
    // are required; "amount" (0) and "currency" ("USD") have defaults; the
    // rest may be missing or null. Raises base::AppException otherwise.
    static PaymentHistory fromJson(const QJsonObject& json);
};
