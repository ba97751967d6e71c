// The creator-earnings records read backend rows strictly: a required key
// missing or of the wrong type fails the conversion, optional keys take
// their defaults.
#include "features/monetization/course_analytics.h"
#include "features/monetization/creator_monetization.h"
#include "features/monetization/payment_history.h"
#include "platform/base/app_exception.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Text that is not a JSON object parses to an empty object, which lacks the keys the records
// require.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// One row as JSON text, and whether its conversion must succeed.
struct ConversionCase {
    const char* row;
    bool readable;
};

template <typename Record>
void expectConversions(const QList<ConversionCase>& cases) {
    // Each row is traced by its text, so a failure names the row; an unreadable row must throw
    // AppException and not some other type.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.row);
        if (c.readable) EXPECT_NO_THROW(Record::fromJson(json(c.row)));
        else EXPECT_THROW(Record::fromJson(json(c.row)), base::AppException);
    }
}

} // namespace

TEST(MonetizationRecords, CourseAnalyticsConversion) {
    // Only id, course_id and user_id are required, and they must be strings; optional keys may be
    // null or absent. Counts must be whole JSON numbers, so 90.9 minutes fails, and a string in a
    // number or date field fails too.
    expectConversions<CourseAnalytics>({
        {R"({"id":"a","course_id":"c","user_id":"u"})", true},
        {R"({"id":"a","course_id":"c","user_id":"u","total_views":null,"last_viewed_at":null})", true},
        {R"({"id":"a","course_id":"c","user_id":"u","last_viewed_at":"2024-06-10T08:00:00+00:00"})", true},
        {R"({"id":"a","course_id":"c","user_id":"u","revenue_generated":10,"avg_completion_rate":49.9})", true},
        {R"({"course_id":"c","user_id":"u"})", false},
        {R"({"id":1,"course_id":"c","user_id":"u"})", false},
        {R"({"id":"a","user_id":"u"})", false},
        {R"({"id":"a","course_id":"c","user_id":null})", false},
        {R"({"id":"a","course_id":"c","user_id":"u","total_watch_time_minutes":90.9})", false},
        {R"({"id":"a","course_id":"c","user_id":"u","total_views":"12"})", false},
        {R"({"id":"a","course_id":"c","user_id":"u","last_viewed_at":"yesterday"})", false},
        {R"({"id":"a","course_id":"c","user_id":"u","revenue_generated":"10"})", false},
    });
    // Counts and revenue that are absent read as zero.
    const CourseAnalytics empty = CourseAnalytics::fromJson(json(R"({"id":"a","course_id":"c","user_id":"u"})"));
    EXPECT_EQ(empty.totalViews, 0);
    EXPECT_EQ(empty.totalWatchTimeMinutes, 0);
    EXPECT_EQ(empty.revenueGenerated, 0);
    const CourseAnalytics full = CourseAnalytics::fromJson(
        json(R"({"id":"a","course_id":"c","user_id":"u","total_views":1000000,"unique_viewers":3,)"
             R"("total_watch_time_minutes":90,"avg_completion_rate":70,"total_enrollments":12,"revenue_generated":10.5})"));
    EXPECT_EQ(full.totalViews, 1000000);
    EXPECT_EQ(full.uniqueViewers, 3);
    EXPECT_EQ(full.totalWatchTimeMinutes, 90);
    EXPECT_DOUBLE_EQ(full.avgCompletionRate, 70);
    EXPECT_EQ(full.totalEnrollments, 12);
    // Revenue is held in whole cents: 10.5 becomes 10'50, that is 1050.
    EXPECT_EQ(full.revenueGenerated, 10'50);
}

TEST(MonetizationRecords, CreatorMonetizationConversion) {
    // Apart from the two ids, each field must have its JSON type: a quoted boolean, a fractional
    // view count, a numeric method or details given as a string all fail. A timestamp without an
    // offset is accepted.
    expectConversions<CreatorMonetization>({
        {R"({"id":"m","user_id":"u"})", true},
        {R"({"id":"m","user_id":"u","payment_details":{"a":1},"monetization_enabled_at":"2024-06-10T08:00:00"})", true},
        {R"({"id":null,"user_id":"u"})", false},
        {R"({"user_id":"u"})", false},
        {R"({"id":"m","user_id":"u","total_views":10.5})", false},
        {R"({"id":"m","user_id":"u","is_monetized":"true"})", false},
        {R"({"id":"m","user_id":"u","pending_earnings":"5"})", false},
        {R"({"id":"m","user_id":"u","payment_details":"{}"})", false},
        {R"({"id":"m","user_id":"u","payment_method":3})", false},
        {R"({"id":"m","user_id":"u","monetization_enabled_at":"soon"})", false},
    });
    // With only the ids, the flags are false, the counts and earnings zero, and the optional date
    // and method empty.
    const CreatorMonetization none = CreatorMonetization::fromJson(json(R"({"id":"m","user_id":"u"})"));
    EXPECT_FALSE(none.isMonetized);
    EXPECT_FALSE(none.monetizationEnabledAt);
    EXPECT_EQ(none.totalViews, 0);
    EXPECT_EQ(none.pendingEarnings, 0);
    EXPECT_FALSE(none.paymentMethod);
    const CreatorMonetization m = CreatorMonetization::fromJson(
        json(R"({"id":"m","user_id":"u","is_monetized":true,"total_views":12345,"total_watch_hours":12.34,)"
             R"("pending_earnings":57.5,"lifetime_earnings":2000,"total_earnings":2000.25})"));
    EXPECT_TRUE(m.isMonetized);
    EXPECT_EQ(m.totalViews, 12345);
    EXPECT_DOUBLE_EQ(m.totalWatchHours, 12.34);
    // Earnings are cents: 57.5 gives 5750, 2000 gives 200000 and 2000.25 gives 200025.
    EXPECT_EQ(m.pendingEarnings, 57'50);
    EXPECT_EQ(m.lifetimeEarnings, 2000'00);
    EXPECT_EQ(m.totalEarnings, 2000'25);
}

TEST(MonetizationRecords, AmountsAreWholeCents) {
    // Two-decimal numbers as the backend sends them, and the cents they hold;
    // none may drift by a cent on the way through floating point.
    const QList<QPair<const char*, qint64>> amounts = {
        {"0.29", 29}, {"0.57", 57}, {"1.15", 115}, {"4.35", 435}, {"8.2", 820},
        {"1234567.89", 123456789}, {"999999999999.99", 99999999999999}, {"-40", -4000},
    };
    // Each number goes unquoted into three earnings fields and into a payment amount, so both
    // records convert the same JSON number. 999999999999.99 must give 99999999999999, and -40
    // keeps its sign as -4000.
    for (const auto& [number, cents] : amounts) {
        SCOPED_TRACE(number);
        const CreatorMonetization m = CreatorMonetization::fromJson(json(
            QStringLiteral(R"({"id":"m","user_id":"u","pending_earnings":%1,"lifetime_earnings":%1,"total_earnings":%1})").arg(number).toUtf8()));
        EXPECT_EQ(m.pendingEarnings, cents);
        EXPECT_EQ(m.lifetimeEarnings, cents);
        EXPECT_EQ(m.totalEarnings, cents);
        const PaymentHistory p = PaymentHistory::fromJson(json(
            QStringLiteral(R"({"id":"p","user_id":"u","payment_method":"m","status":"s","requested_at":"2024-06-10T08:00:00","amount":%1})")
                .arg(number).toUtf8()));
        EXPECT_EQ(p.amount, cents);
    }
}

TEST(MonetizationRecords, PaymentHistoryConversion) {
    // Only id, user_id, payment_method, status and requested_at are present, and this row must
    // convert.
    const char* sound = R"({"id":"p","user_id":"u","payment_method":"mobile_money","status":"pending",)"
                        R"("requested_at":"2024-06-10T08:00:00"})";
    // A null required string, a missing method or request time, a quoted amount or an unreadable
    // processed_at each fail; a Z offset and null optional fields are accepted.
    expectConversions<PaymentHistory>({
        {sound, true},
        {R"({"id":"p","user_id":"u","payment_method":"m","status":"failed","requested_at":"2024-06-10T08:00:00Z",)"
         R"("processed_at":null,"transaction_id":"TXN_1","notes":null,"payment_details":{"phone_number":"+255"}})",
         true},
        {R"({"id":"p","user_id":"u","payment_method":"m","status":null,"requested_at":"2024-06-10T08:00:00"})", false},
        {R"({"id":null,"user_id":"u","payment_method":"m","status":"s","requested_at":"2024-06-10T08:00:00"})", false},
        {R"({"id":"p","user_id":"u","status":"s","requested_at":"2024-06-10T08:00:00"})", false},
        {R"({"id":"p","user_id":"u","payment_method":"m","status":"s"})", false},
        {R"({"id":"p","user_id":"u","payment_method":"m","status":"s","requested_at":"2024-06-10T08:00:00","amount":"9"})",
         false},
        {R"({"id":"p","user_id":"u","payment_method":"m","status":"s","requested_at":"2024-06-10T08:00:00",)"
         R"("processed_at":"later"})",
         false},
    });
    const PaymentHistory p = PaymentHistory::fromJson(json(sound));
    // Amount defaults to zero and currency to USD; a request time without an offset is read as
    // local time.
    EXPECT_EQ(p.amount, 0);
    EXPECT_EQ(p.currency, "USD");
    EXPECT_EQ(p.requestedAt, QDateTime(QDate(2024, 6, 10), QTime(8, 0), Qt::LocalTime));
    EXPECT_FALSE(p.transactionId);
    EXPECT_FALSE(p.processedAt);
}
