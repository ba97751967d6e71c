// MonetizationService against the local backend: eligibility computed and
// granted by the backend, balances no client can write, withdrawals checked,
// charged and recorded in one transaction, payout methods and analytics.
#include "features/monetization/monetization_service.h"
#include "monetization_fixture.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <chrono>
#include <thread>

using namespace monetization_testing;

namespace {

// The shared client from the manager singleton. Tests use it to reach tables and functions
// directly, without going through the service.
supa::SupabaseClient& client() { return SupabaseManager::instance().client(); }

struct EligibilityCase {
    const char* name;
    // Each pair is pasted into SQL as is, so "null" writes a NULL views or minutes value.
    QList<QPair<const char*, const char*>> analytics;  // views, watch minutes (SQL literals)
    int courses;
    bool eligible;
};

} // namespace

// The thresholds are 10,000 views, 1,000 hours (60,000 minutes) and 3 courses. The first case
// meets them exactly: 6,000 + 4,000 views and 40,000 + 20,000 minutes, with an all-null row adding
// nothing. 59,999 minutes is 999.98 hours and fails.
TEST_F(MonetizationTest, EligibilityIsComputedAndGrantedByTheBackend) {
    const QList<EligibilityCase> cases = {
        {"exactly 10,000 views, 1,000 hours and 3 courses", {{"6000", "40000"}, {"4000", "20000"}, {"null", "null"}}, 3, true},
        {"one watch minute short (999.98 hours)", {{"10000", "59999"}}, 3, false},
        {"no courses", {{"10000", "60000"}}, 0, false},
        {"9,999 views", {{"9999", "60000"}}, 3, false},
        {"two courses", {{"50000", "90000"}}, 2, false},
    };
    MonetizationService service;
    for (const EligibilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again per case, so each creator starts without courses, analytics or a
        // monetization row.
        SetUp();
        QStringList courses;
        // Creates as many courses as there are analytics rows or required courses. Courses beyond
        // the required count belong to the other member. In "no courses", for example, the
        // creator's 10,000 views sit on the other member's course and do not make the creator
        // eligible.
        for (int i = 0; i < std::max(c.courses, int(c.analytics.size())); ++i)
            courses << addCourse(i < c.courses ? creatorId : otherId);
        for (int i = 0; i < c.analytics.size(); ++i)
            addAnalytics(courses[i], creatorId, c.analytics[i].first, c.analytics[i].second);

        base::ConsoleCapture console;
        EXPECT_EQ(runTask(service.checkAndEnableMonetization(creatorId)), c.eligible);
        // Not passing is a normal result and must not be logged as an error.
        EXPECT_TRUE(console.lines().isEmpty()) << console.text().toStdString();
        const auto row = runTask(service.getCreatorMonetization(creatorId));
        if (!c.eligible) {
            EXPECT_FALSE(row.has_value()) << "nothing is written for a creator who does not pass";
            continue;
        }
        ASSERT_TRUE(row.has_value());
        EXPECT_TRUE(row->isMonetized);
        EXPECT_EQ(row->userId, creatorId);
        EXPECT_EQ(row->totalViews, 10000);
        EXPECT_DOUBLE_EQ(row->totalWatchHours, 1000.0);
        EXPECT_TRUE(row->monetizationEnabledAt.has_value());
        EXPECT_EQ(row->pendingEarnings, 0);
    }
}

// 3 × 4,000 = 12,000 views and 3 × 30,000 minutes = 1,500 hours. The existing row is updated in
// place, so only one row exists and its $12.50 balance survives.
TEST_F(MonetizationTest, AnExistingRowIsMergedAndKeepsItsBalance) {
    setMonetization(creatorId, false, "12.50");
    for (int i = 0; i < 3; ++i) addAnalytics(addCourse(creatorId), creatorId, "4000", "30000");
    MonetizationService service;
    EXPECT_TRUE(runTask(service.checkAndEnableMonetization(creatorId)));
    EXPECT_EQ(sql("select count(*) from public.creator_monetization"), "1");
    const auto row = runTask(service.getCreatorMonetization(creatorId));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isMonetized);
    EXPECT_EQ(row->totalViews, 12000);
    EXPECT_DOUBLE_EQ(row->totalWatchHours, 1500.0);
    EXPECT_EQ(row->pendingEarnings, 12'50);
}

// The other member meets every threshold, so the refusal comes from acting on someone else's
// behalf, not from the figures. Both calls log an error, and the other member's row, balance and
// history stay as they were.
TEST_F(MonetizationTest, ChecksAndWithdrawalsActOnlyForTheSignedInCreator) {
    for (int i = 0; i < 3; ++i) addAnalytics(addCourse(otherId), otherId, "9000", "90000");
    setMonetization(otherId, true, "100");
    const QString method = addMethodFor(otherId);
    MonetizationService service;
    base::ConsoleCapture console;
    EXPECT_FALSE(runTask(service.checkAndEnableMonetization(otherId)));
    const QJsonObject result = runTask(service.requestWithdrawal(method, otherId, 20'00));
    EXPECT_FALSE(result.value("success").toBool());
    EXPECT_TRUE(console.contains("Error enabling monetization: "));
    EXPECT_TRUE(console.contains("Error requesting withdrawal: "));
    EXPECT_EQ(sql(QStringLiteral("select is_monetized from public.creator_monetization where user_id = '%1'").arg(otherId)), "t");
    EXPECT_EQ(pending(otherId), "100.00");
    EXPECT_EQ(sql("select count(*) from public.payment_history"), "0");
}

// Each direct write, whether through table inserts, upserts, updates or the earning function, must
// be refused with a PostgrestException. The checks after the loop confirm none of them changed
// anything.
TEST_F(MonetizationTest, ClientsCannotWriteBalancesHistoryOrTheLedger) {
    setMonetization(creatorId, false, "5");
    struct Attempt {
        const char* name;
        std::function<QCoro::Task<supa::PostgrestResponse>()> send;
    };
    const QList<Attempt> attempts = {
        {"insert a monetization row",
         [] {
             QJsonObject row{{"user_id", otherId}, {"is_monetized", true}, {"pending_earnings", 1000}};
             return client().from("creator_monetization").insert(row).execute();
         }},
        {"upsert the own monetization row",
         [] {
             QJsonObject row{{"user_id", creatorId}, {"is_monetized", true}, {"pending_earnings", 1000}};
             return client().from("creator_monetization").upsert(row).execute();
         }},
        {"update the own balance",
         [] {
             QJsonObject values{{"pending_earnings", 1000}, {"is_monetized", true}};
             return client().from("creator_monetization").update(values).eq("user_id", creatorId).execute();
         }},
        {"insert a payment history row",
         [] {
             QJsonObject row{{"user_id", creatorId}, {"amount", 10}, {"net_amount", 10}, {"payment_method", "mobile_money"},
                             {"status", "completed"}};
             return client().from("payment_history").insert(row).execute();
         }},
        {"call record_earning",
         [] {
             QJsonObject args{{"p_user_id", creatorId}, {"p_amount", 1000}, {"p_source_type", "bonus"},
                              {"p_source_id", "x"}, {"p_description", "free money"}};
             return client().rpc("record_earning", args).execute();
         }},
        {"write the analytics",
         [] {
             QJsonObject values{{"total_views", 1000000}};
             return client().from("course_analytics").update(values).eq("user_id", creatorId).execute();
         }},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        EXPECT_THROW(runTask(attempt.send()), supa::PostgrestException);
    }
    EXPECT_EQ(pending(creatorId), "5.00");
    EXPECT_EQ(sql(QStringLiteral("select is_monetized from public.creator_monetization where user_id = '%1'").arg(creatorId)), "f");
    EXPECT_EQ(sql("select count(*) from public.creator_monetization"), "1");
    EXPECT_EQ(sql("select count(*) from public.payment_history"), "0");
    EXPECT_EQ(sql("select count(*) from public.creator_earnings"), "0");
}

// Reading another member's rows gives empty results rather than errors, and nothing is logged.
TEST_F(MonetizationTest, ReadsShowOnlyTheCreatorsOwnRows) {
    setMonetization(otherId, true, "40");
    sql(QStringLiteral("insert into public.payment_history (user_id, amount, net_amount, payment_method, status) "
                       "values ('%1', 20, 20, 'mobile_money', 'pending')")
            .arg(otherId));
    const QString othersCourse = addCourse(otherId);
    addAnalytics(othersCourse, otherId, "10", "10");
    addMethodFor(otherId);
    MonetizationService service;
    base::ConsoleCapture console;
    EXPECT_FALSE(runTask(service.getCreatorMonetization(otherId)).has_value());
    EXPECT_TRUE(runTask(service.getPaymentHistory(otherId)).isEmpty());
    EXPECT_FALSE(runTask(service.getCourseAnalytics(othersCourse)).has_value());
    EXPECT_TRUE(runTask(client().from("creator_payment_methods").select("*").execute()).rows().isEmpty());
    EXPECT_TRUE(console.lines().isEmpty()) << "no row is not an error";
}

namespace {
struct WithdrawalCase {
    // Balance and minimum are SQL literals, as in the other cases.
    const char* balance;
    const char* minimum;
    qint64 amount;  // cents
    const char* error;  // empty: accepted
};
} // namespace

TEST_F(MonetizationTest, WithdrawalChecksInTheirOrder) {
    // With a "null" minimum, 9.99 is refused and 10.00 accepted, so a missing minimum acts as $10.
    // Zero and negative amounts fail the minimum check.
    const QList<WithdrawalCase> cases = {
        {"50", "null", 50'00, ""},
        {"50", "null", 50'01, "Insufficient balance"},
        {"50", "null", 9'99, "Amount below minimum payout threshold"},
        {"50", "null", 10'00, ""},
        {"50", "25", 20'00, "Amount below minimum payout threshold"},
        {"5", "null", 9'00, "Insufficient balance"},  // above the balance and below the minimum: the balance first
        {"50", "null", 0, "Amount below minimum payout threshold"},
        {"50", "null", -5'00, "Amount below minimum payout threshold"},
    };
    MonetizationService service;
    for (const WithdrawalCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("balance %1, minimum %2, amount %3").arg(c.balance, c.minimum).arg(c.amount).toStdString());
        SetUp();
        // SetUp runs first in each case, so the history count is 1 only from this case's request.
        setMonetization(creatorId, true, c.balance, c.minimum);
        const QString method = addMethodFor(creatorId);
        const QJsonObject result = runTask(service.requestWithdrawal(method, creatorId, c.amount));
        const QString error = QString::fromUtf8(c.error);
        EXPECT_EQ(result.value("success").toBool(), error.isEmpty());
        if (!error.isEmpty()) {
            EXPECT_EQ(result.value("error").toString(), error);
            // A refusal leaves the balance exactly as set, written with two decimals: "50" must
            // read back as "50.00".
            EXPECT_EQ(pending(creatorId), QString::number(QString(c.balance).toDouble(), 'f', 2));
            EXPECT_EQ(sql("select count(*) from public.payment_history"), "0");
            EXPECT_EQ(sql("select count(*) from public.creator_earnings"), "0");
        } else {
            EXPECT_EQ(sql("select count(*) from public.payment_history"), "1");
        }
    }
}

// One request writes the history row, the lowered balance (100 − 40 = 60) and a negative ledger
// entry. The ledger entry points back to the payment id and the transaction id. The transaction id
// is "TXN_" followed by 13 digits.
TEST_F(MonetizationTest, WithdrawalRecordsHistoryBalanceAndLedgerTogether) {
    setMonetization(creatorId, true, "100");
    const QString method = addMethodFor(creatorId);
    MonetizationService service;
    const QJsonObject result = runTask(service.requestWithdrawal(method, creatorId, 40'00));
    ASSERT_TRUE(result.value("success").toBool()) << result.value("error").toString().toStdString();
    const QString paymentId = result.value("payment_id").toString();
    const QString transactionId = result.value("transaction_id").toString();
    EXPECT_TRUE(QRegularExpression("^TXN_\\d{13}$").match(transactionId).hasMatch()) << transactionId.toStdString();
    EXPECT_DOUBLE_EQ(result.value("net_amount").toDouble(), 40);

    EXPECT_EQ(pending(creatorId), "60.00");
    EXPECT_EQ(sql("select concat_ws('|', amount, source_type, source_id, description) from public.creator_earnings"),
              QStringLiteral("-40.00|withdrawal|%1|Withdrawal request: %2").arg(paymentId, transactionId));

    const QList<PaymentHistory> history = runTask(service.getPaymentHistory(creatorId));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].id, paymentId);
    EXPECT_EQ(history[0].status, "pending");
    EXPECT_EQ(history[0].paymentMethod, "mobile_money");
    EXPECT_EQ(history[0].currency, "USD");
    EXPECT_EQ(history[0].amount, 40'00);
    EXPECT_EQ(history[0].transactionId, transactionId);
    ASSERT_TRUE(history[0].paymentDetails.has_value());
    EXPECT_EQ(history[0].paymentDetails->value("phone_number").toString(), "+255712345678");
    EXPECT_LE(qAbs(history[0].requestedAt.secsTo(QDateTime::currentDateTime())), 60);
    // The provider comes from the payout method that addMethodFor registered.
    EXPECT_EQ(sql(QStringLiteral("select payment_provider from public.payment_history where id = '%1'").arg(paymentId)), "mpesa");
}

// The fee is a percentage of the amount plus a fixed part, rounded to the cent, and null settings
// count as zero. For example, 2.5% of $100 is 2.50, plus 0.30 gives 2.80, so net is 97.20. A fee
// equal to the amount is allowed (net 0.00). A fee above it is refused: $15 on $10, or 100% plus
// $0.01 giving 10.01 on $10.
TEST_F(MonetizationTest, FeesComeFromThePlatformSettingsRoundedToTheCent) {
    struct FeeCase {
        const char* percentage;
        const char* fixed;
        qint64 amount;  // cents
        const char* fee;
        const char* net;  // empty: refused
    };
    const QList<FeeCase> cases = {
        {"2.5", "0.3", 100'00, "2.80", "97.20"},
        {"null", "null", 100'00, "0.00", "100.00"},
        {"2.5", "null", 33'33, "0.83", "32.50"},   // 0.83325 rounds to 0.83
        {"null", "0.3", 10'00, "0.30", "9.70"},
        {"null", "0.3", 10'01, "0.30", "9.71"},   // sent as 10.01, not 10.009999...
        {"null", "10", 10'00, "10.00", "0.00"},   // the fee may take all of it
        {"null", "15", 10'00, "", ""},            // but never more
        {"100", "0.01", 10'00, "", ""},
    };
    MonetizationService service;
    for (const FeeCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 on %3").arg(c.percentage, c.fixed).arg(c.amount).toStdString());
        SetUp();
        setFees(c.percentage, c.fixed);
        setMonetization(creatorId, true, "500");
        const QJsonObject result = runTask(service.requestWithdrawal(addMethodFor(creatorId), creatorId, c.amount));
        if (QString(c.net).isEmpty()) {
            EXPECT_FALSE(result.value("success").toBool());
            EXPECT_EQ(result.value("error").toString(), "Withdrawal fee exceeds the amount");
            EXPECT_EQ(pending(creatorId), "500.00");
            EXPECT_EQ(sql("select count(*) from public.payment_history"), "0");
            EXPECT_EQ(sql("select count(*) from public.creator_earnings"), "0");
            continue;
        }
        ASSERT_TRUE(result.value("success").toBool()) << result.value("error").toString().toStdString();
        EXPECT_EQ(QString::number(result.value("net_amount").toDouble(), 'f', 2), c.net);
        EXPECT_EQ(sql("select concat_ws('|', platform_fee, net_amount) from public.payment_history"),
                  QStringLiteral("%1|%2").arg(c.fee, c.net));
    }
    // Nor may a row written some other way pay out less than nothing.
    EXPECT_THROW(sql(QStringLiteral("insert into public.payment_history (user_id, amount, platform_fee, net_amount, "
                                    "payment_method, status) values ('%1', 10, 15, -5, 'mobile_money', 'pending')")
                         .arg(creatorId)),
                 std::runtime_error);
}

// The cases run in order with no SetUp between them. The last case therefore also runs without
// platform settings, and its expected error shows the missing monetization row is reported ahead
// of them. Each failure must be logged exactly once and write no history or ledger rows.
TEST_F(MonetizationTest, WithdrawalFailuresWriteNothing) {
    setMonetization(creatorId, true, "100");
    MonetizationService service;
    struct Failure {
        const char* name;
        std::function<QString()> prepare;  // gives the method id to use
        const char* error;
    };
    const QList<Failure> failures = {
        {"another member's payout method", [] { return addMethodFor(otherId); }, "Payment method not found"},
        {"no such payout method", [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }, "Payment method not found"},
        {"no platform settings",
         [] {
             sql("delete from public.platform_revenue_config");
             return addMethodFor(creatorId);
         },
         "No platform revenue configuration"},
        {"no monetization row",
         [] {
             sql("delete from public.creator_monetization");
             return addMethodFor(creatorId);
         },
         "No monetization record for this creator"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        base::ConsoleCapture console;
        const QJsonObject result = runTask(service.requestWithdrawal(f.prepare(), creatorId, 20'00));
        EXPECT_FALSE(result.value("success").toBool());
        EXPECT_EQ(result.value("error").toString(), f.error);
        EXPECT_EQ(console.count(QStringLiteral("Error requesting withdrawal: ") + f.error), 1) << console.text().toStdString();
        EXPECT_EQ(sql("select count(*) from public.payment_history"), "0");
        EXPECT_EQ(sql("select count(*) from public.creator_earnings"), "0");
    }
}

// Two $60 requests against a $100 balance. Whichever runs second sees $40 left, so exactly one
// succeeds and the other reports insufficient balance.
TEST_F(MonetizationTest, TwoWithdrawalsStartedTogetherNeverOverdraw) {
    setMonetization(creatorId, true, "100");
    const QString method = addMethodFor(creatorId);
    MonetizationService service;
    auto both = [&]() -> QCoro::Task<QList<QJsonObject>> {
        QCoro::Task<QJsonObject> first = service.requestWithdrawal(method, creatorId, 60'00);
        QCoro::Task<QJsonObject> second = service.requestWithdrawal(method, creatorId, 60'00);
        QList<QJsonObject> results;
        results << co_await std::move(first);
        results << co_await std::move(second);
        co_return results;
    };
    const QList<QJsonObject> results = runTask(both());
    ASSERT_EQ(results.size(), 2);
    const int successes = int(results[0].value("success").toBool()) + int(results[1].value("success").toBool());
    EXPECT_EQ(successes, 1);
    for (const QJsonObject& r : results) {
        if (!r.value("success").toBool()) {
            EXPECT_EQ(r.value("error").toString(), "Insufficient balance");
        }
    }
    EXPECT_EQ(pending(creatorId), "40.00");
    EXPECT_EQ(sql("select count(*) from public.payment_history"), "1");
}

// Two database sessions as the creator: the second request waits for the
// first one's lock and then sees the lowered balance.
TEST_F(MonetizationTest, TheCreatorsRowIsLockedForTheWholeRequest) {
    // Both connections use the admin connection info. Each then switches, inside its transaction,
    // to the authenticated role with the creator's id in the claims; the final true makes the
    // setting local to the transaction.
    setMonetization(creatorId, true, "100");
    const QString method = addMethodFor(creatorId);
    const QByteArray info = LocalBackend::instance().adminConnectionInfo().toUtf8();
    PGconn* a = PQconnectdb(info.constData());
    PGconn* b = PQconnectdb(info.constData());
    ASSERT_EQ(PQstatus(a), CONNECTION_OK);
    ASSERT_EQ(PQstatus(b), CONNECTION_OK);
    const QByteArray begin = QStringLiteral("begin; set local role authenticated; select set_config('request.jwt.claims', "
                                            "'{\"sub\": \"%1\", \"role\": \"authenticated\"}', true);")
                                 .arg(creatorId)
                                 .toUtf8();
    const QByteArray call = QStringLiteral("select public.request_withdrawal('%1', 60)").arg(method).toUtf8();
    // Returns the first cell of the first row, or an empty string. It also expects either a row
    // result or a command result.
    auto exec = [](PGconn* c, const QByteArray& statement) {
        PGresult* r = PQexec(c, statement.constData());
        const QString value = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        EXPECT_TRUE(ok) << PQerrorMessage(c);
        return value;
    };
    exec(a, begin);
    // Session a stays open after its request, keeping whatever it locked until the commit.
    EXPECT_TRUE(exec(a, call).contains("\"success\": true"));
    exec(b, begin);
    // The second request is sent without waiting. After 300 ms, consuming input and still being
    // busy shows it is blocked behind session a.
    ASSERT_EQ(PQsendQuery(b, call.constData()), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(PQconsumeInput(b), 1);
    EXPECT_EQ(PQisBusy(b), 1) << "the second request waits for the first";
    exec(a, "commit");
    QString second;
    // Every result of the sent query must be drained until PQgetResult returns null before b can
    // run its commit.
    while (PGresult* r = PQgetResult(b)) {
        if (PQntuples(r) > 0) second = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
    }
    // Session b sees the balance after a's commit: 100 − 60 = 40 is less than 60.
    EXPECT_TRUE(second.contains("Insufficient balance")) << second.toStdString();
    exec(b, "commit");
    PQfinish(a);
    PQfinish(b);
    EXPECT_EQ(pending(creatorId), "40.00");
}

// The later method becomes the default and the earlier one loses that flag, while both stay
// active. Rows are ordered by creation time with the method name as a tie-breaker.
TEST_F(MonetizationTest, PaymentMethodsAreRegisteredAsTheNewDefault) {
    MonetizationService service;
    const QJsonObject mobile{{"phone_number", "+255712345678"}, {"provider", "airtel"}};
    const QJsonObject bank{{"account_name", "Asha"}, {"account_number", "0150"}, {"bank_name", "CRDB"}, {"bank_branch", ""}};
    const auto first = runTask(service.addPaymentMethod(mobile, "Mobile Money User", "mobile_money", "airtel", creatorId));
    const auto second = runTask(service.addPaymentMethod(bank, "Asha", "bank_transfer", "bank", creatorId));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(sql(QStringLiteral("select string_agg(concat_ws('|', payment_method, provider, is_default, is_active, "
                                 "account_holder_name), ',' order by created_at, payment_method) from "
                                 "public.creator_payment_methods where user_id = '%1'")
                      .arg(creatorId)),
              "mobile_money|airtel|f|t|Mobile Money User,bank_transfer|bank|t|t|Asha");
    EXPECT_EQ(sql(QStringLiteral("select account_details ->> 'bank_branch' from public.creator_payment_methods where id = '%1'")
                      .arg(*second)),
              "");

    // Adding a method for another member fails, logs an error and writes nothing.
    base::ConsoleCapture console;
    const auto forOther = runTask(service.addPaymentMethod(mobile, "Mobile Money User", "mobile_money", "mpesa", otherId));
    EXPECT_FALSE(forOther.has_value());
    EXPECT_TRUE(console.contains("Error adding payment method: "));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.creator_payment_methods where user_id = '%1'").arg(otherId)), "0");
}

// A course without analytics gives no value and logs nothing. Revenue 10.25 is read back in cents
// as 1025.
TEST_F(MonetizationTest, CourseAnalyticsOfTheCreatorsCourse) {
    const QString course = addCourse(creatorId);
    MonetizationService service;
    base::ConsoleCapture console;
    EXPECT_FALSE(runTask(service.getCourseAnalytics(course)).has_value());
    EXPECT_TRUE(console.lines().isEmpty());
    addAnalytics(course, creatorId, "1500", "90",
                 "unique_viewers, avg_completion_rate, total_enrollments, revenue_generated, last_viewed_at",
                 "700, 72.5, 40, 10.25, now()");
    const auto analytics = runTask(service.getCourseAnalytics(course));
    ASSERT_TRUE(analytics);
    EXPECT_EQ(analytics->totalViews, 1500);
    EXPECT_EQ(analytics->uniqueViewers, 700);
    EXPECT_EQ(analytics->totalWatchTimeMinutes, 90);
    EXPECT_DOUBLE_EQ(analytics->avgCompletionRate, 72.5);
    EXPECT_EQ(analytics->totalEnrollments, 40);
    EXPECT_EQ(analytics->revenueGenerated, 10'25);
}

// Rows the records cannot read (columns the schema itself never lets be
// null, loosened here for the test) give the empty values.
TEST_F(MonetizationTest, UnreadableRowsGiveTheEmptyValues) {
    // An unknown status string ("x") still reads back, so all three rows are returned.
    setMonetization(creatorId, true, "10");
    for (const char* status : {"pending", "completed", "x"})
        sql(QStringLiteral("insert into public.payment_history (user_id, amount, net_amount, payment_method, status) "
                           "values ('%1', 10, 10, 'mobile_money', '%2')")
                .arg(creatorId, status));
    MonetizationService service;
    EXPECT_EQ(runTask(service.getPaymentHistory(creatorId)).size(), 3);

    // The NOT NULL constraints are dropped only so that null values can be written. A single
    // unreadable row empties the whole history list rather than being skipped.
    sql("alter table public.payment_history alter column status drop not null");
    sql("alter table public.creator_monetization alter column id drop not null");
    sql("update public.payment_history set status = null where status = 'x'");
    sql(QStringLiteral("update public.creator_monetization set id = null where user_id = '%1'").arg(creatorId));
    base::ConsoleCapture console;
    EXPECT_TRUE(runTask(service.getPaymentHistory(creatorId)).isEmpty());
    EXPECT_FALSE(runTask(service.getCreatorMonetization(creatorId)).has_value());
    // Rows are deleted before the constraints are restored, because setting NOT NULL fails while
    // null values remain.
    sql("delete from public.payment_history");
    sql("delete from public.creator_monetization");
    sql("alter table public.payment_history alter column status set not null");
    sql("alter table public.creator_monetization alter column id set not null");
    EXPECT_EQ(console.count("Error fetching payment history: Exception: \"status\" is not a text"), 1) << console.text().toStdString();
    EXPECT_EQ(console.count("Error fetching monetization: Exception: \"id\" is not a text"), 1) << console.text().toStdString();
}
