/*
 * Builds a CreatorMonetization from one creator_monetization JSON object. The two ids are required
 * texts. Every other field goes through an *Or or optional* reader that gives its default or
 * nullopt when the key is missing or null. The three amounts are read as cents through
 * money::centsOr.
 */
#include "features/monetization/creator_monetization.h"

#include "core/models/money.h"
#include "platform/base/json_fields.h"

using namespace base::json;

CreatorMonetization CreatorMonetization::fromJson(const QJsonObject& json) {
    CreatorMonetization m;
    m.id = requireText(json, QStringLiteral("id"));
    m.userId = requireText(json, QStringLiteral("user_id"));
    m.isMonetized = boolOr(json, QStringLiteral("is_monetized"), false);
    // Stays nullopt when the key is absent, so callers can tell an unset date from a given one.
    m.monetizationEnabledAt = optionalDateTime(json, QStringLiteral("monetization_enabled_at"));
    m.totalViews = integerOr(json, QStringLiteral("total_views"), 0);
    m.totalWatchHours = numberOr(json, QStringLiteral("total_watch_hours"), 0);
    m.totalEarnings = money::centsOr(json, QStringLiteral("total_earnings"), 0);
    m.pendingEarnings = money::centsOr(json, QStringLiteral("pending_earnings"), 0);
    m.lifetimeEarnings = money::centsOr(json, QStringLiteral("lifetime_earnings"), 0);
    m.paymentMethod = optionalText(json, QStringLiteral("payment_method"));
    // A JSON object kept whole; its keys are not checked here.
    m.paymentDetails = optionalObject(json, QStringLiteral("payment_details"));
    return m;
}
