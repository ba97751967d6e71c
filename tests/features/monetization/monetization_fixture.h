/*
 * Prepares creator-earnings tests against the local backend. Once per suite the data and the
 * shared client are reset, then a second member is signed up first and the creator last, which
 * leaves the creator's session on the shared client. Before each test the earnings, payment,
 * monetization, analytics and course tables are emptied and both withdrawal fees are set to zero.
 * Tests then write rows with the static helpers, passing values as SQL literal text, and read
 * results back through sql.
 */
#pragma once
// Creator earnings against the local backend: the backend client signed in
// as a creator (a second member exists for rows that are not the creator's),
// and helpers that write the backend's own data (courses, analytics,
// balances) with SQL, as the service role would.

#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/widgets/widget_test_helpers.h"
#include "support/run_task.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace monetization_testing {

using testing_support::LocalBackend;
using testing_support::runTask;

inline QString sql(const QString& statement) { return LocalBackend::instance().sql(statement); }

// A literal for SQL text built by tests.
inline QString q(const QString& text) { return QStringLiteral("$v$") + text + QStringLiteral("$v$"); }

class MonetizationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        auto& backend = LocalBackend::instance();
        backend.resetData();
        SupabaseManager::resetForTests();
        runTask(SupabaseManager::instance().initializeForTests(backend.url(), backend.anonKey()));
        otherId = signUp(QStringLiteral("other"));
        creatorId = signUp(QStringLiteral("creator"));  // stays signed in
    }
    static void TearDownTestSuite() {
        runTask(SupabaseManager::instance().client().auth().signOut());
        SupabaseManager::resetForTests();
    }
    void SetUp() override {
        sql("delete from public.creator_earnings");
        sql("delete from public.payment_history");
        sql("delete from public.creator_payment_methods");
        sql("delete from public.creator_monetization");
        sql("delete from public.course_analytics");
        sql("delete from public.courses");
        // With zero fees by default, a test only sets the fees when it checks them.
        setFees("0", "0");
    }

    static QString signUp(const QString& name) {
        // The random suffix keeps emails unique across runs against the same backend.
        const QString email =
            QStringLiteral("%1-%2@example.org").arg(name, QUuid::createUuid().toString(QUuid::Id128).left(10));
        const auto answer = runTask(SupabaseManager::instance().client().auth().signUp(email, QStringLiteral("Earn-pass 1!")));
        // EXPECT rather than ASSERT lets the suite go on; an empty id is returned when no session
        // came back.
        EXPECT_TRUE(answer.session.has_value());
        return answer.session ? answer.session->user.id : QString();
    }

    // The platform's withdrawal fees (SQL literals: "2.5", "null").
    static void setFees(const QString& percentage, const QString& fixed) {
        // The config table holds one row with id true, which the insert updates if it already
        // exists; values are pasted as given, so "null" stores SQL null.
        sql(QStringLiteral("insert into public.platform_revenue_config (id, withdrawal_fee_percentage, withdrawal_fee_fixed) "
                           "values (true, %1, %2) on conflict (id) do update set withdrawal_fee_percentage = "
                           "excluded.withdrawal_fee_percentage, withdrawal_fee_fixed = excluded.withdrawal_fee_fixed")
                .arg(percentage, fixed));
    }

    static QString addCourse(const QString& owner, const QString& title = QStringLiteral("Circuits")) {
        // q dollar-quotes the title, so an apostrophe needs no escaping: Tom's becomes
        // $v$Tom's$v$. Returns the new course's id.
        return sql(QStringLiteral("insert into public.courses (title, created_by) values (%1, '%2') returning id")
                       .arg(q(title), owner));
    }

    // An analytics row; SQL literals so that "null" can be given.
    static QString addAnalytics(const QString& courseId, const QString& owner, const QString& views,
                                const QString& minutes, const QString& extraColumns = {},
                                const QString& extraValues = {}) {
        // Extra columns and values are added after a comma only when given: extraColumns
        // revenue_generated with extraValues 10 appends ", revenue_generated" and ", 10" to the
        // two lists.
        return sql(QStringLiteral("insert into public.course_analytics (course_id, user_id, total_views, "
                                  "total_watch_time_minutes%1) values ('%2', '%3', %4, %5%6) returning id")
                       .arg(extraColumns.isEmpty() ? QString() : ", " + extraColumns, courseId, owner, views, minutes,
                            extraValues.isEmpty() ? QString() : ", " + extraValues));
    }

    // The creator's monetization row, as the backend would keep it.
    static void setMonetization(const QString& owner, bool monetized, const QString& pending,
                                const QString& minimum = QStringLiteral("10"), qint64 views = 0, double hours = 0,
                                const QString& lifetime = QStringLiteral("0")) {
        // The .arg calls fill %1 and %2, then %3 with views, %4 with hours at 17 significant
        // digits, and %5 to %7 last. %6 appears twice, so on insert lifetime sets both
        // lifetime_earnings and total_earnings. On conflict, total_earnings is not in the update
        // list and keeps its earlier value.
        sql(QStringLiteral("insert into public.creator_monetization (user_id, is_monetized, total_views, total_watch_hours, "
                           "pending_earnings, lifetime_earnings, total_earnings, minimum_payout) values ('%1', %2, %3, %4, "
                           "%5, %6, %6, %7) on conflict (user_id) do update set is_monetized = excluded.is_monetized, "
                           "total_views = excluded.total_views, total_watch_hours = excluded.total_watch_hours, "
                           "pending_earnings = excluded.pending_earnings, lifetime_earnings = excluded.lifetime_earnings, "
                           "minimum_payout = excluded.minimum_payout")
                .arg(owner, monetized ? "true" : "false")
                .arg(views)
                .arg(hours, 0, 'g', 17)
                .arg(pending, lifetime, minimum));
    }

    static QString pending(const QString& owner) {
        // Reads the pending earnings straight from the table, as text.
        return sql(QStringLiteral("select pending_earnings from public.creator_monetization where user_id = '%1'").arg(owner));
    }

    static QString addMethodFor(const QString& owner) {
        // A mobile-money method with fixed details for the owner; returns its id.
        return sql(QStringLiteral("insert into public.creator_payment_methods (user_id, payment_method, provider, "
                                  "account_details, account_holder_name) values ('%1', 'mobile_money', 'mpesa', "
                                  "'{\"phone_number\": \"+255712345678\", \"provider\": \"mpesa\"}', 'Mobile Money User') "
                                  "returning id")
                       .arg(owner));
    }

    // Set once per suite; otherId owns rows that are not the creator's.
    static inline QString creatorId;
    static inline QString otherId;
};

} // namespace monetization_testing
