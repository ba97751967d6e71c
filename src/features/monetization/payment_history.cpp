/*
 * Builds one PaymentHistory from a backend row, field by field, with the shared JSON readers. A
 * require* reader raises when its field is unusable, so the row is rejected as a whole. Optional
 * readers leave missing or null fields empty.
 */
#include "features/monetization/payment_history.h"

#include "core/models/money.h"
#include "platform/base/json_fields.h"

using namespace base::json;

PaymentHistory PaymentHistory::fromJson(const QJsonObject& json) {
    PaymentHistory p;
    p.id = requireText(json, QStringLiteral("id"));
    p.userId = requireText(json, QStringLiteral("user_id"));
    // The amount is read as cents, and is 0 when the field is missing.
    p.amount = money::centsOr(json, QStringLiteral("amount"), 0);
    // The currency is "USD" when missing or null.
    p.currency = optionalText(json, QStringLiteral("currency")).value_or(QStringLiteral("USD"));
    p.paymentMethod = requireText(json, QStringLiteral("payment_method"));
    p.status = requireText(json, QStringLiteral("status"));
    p.transactionId = optionalText(json, QStringLiteral("transaction_id"));
    p.paymentDetails = optionalObject(json, QStringLiteral("payment_details"));
    p.requestedAt = requireDateTime(json, QStringLiteral("requested_at"));
    p.processedAt = optionalDateTime(json, QStringLiteral("processed_at"));
    p.notes = optionalText(json, QStringLiteral("notes"));
    return p;
}
