/*
 * Implements the creator-earnings service over the backend client taken at construction. Each
 * public call builds a query or remote-procedure call, awaits it and turns the answer into model
 * values through their fromJson. Any std::exception, including the one client() raises when there
 * is no client, is caught in the same call: it prints one line and returns that call's failure
 * value. The eligibility check and the withdrawal request first run requireSignedInUser, so a
 * mismatched id fails before any request is sent. addPaymentMethod sends two requests in order: it
 * clears the default flag on the user's methods, then inserts the new one.
 */
#include "features/monetization/monetization_service.h"

#include "core/models/money.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/ordered_json.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>

#include <exception>

using base::consolePrint;
using base::errorText;

// The client is looked up only here. A service built before the client library is initialized
// keeps a null pointer, and each of its calls then fails inside client().
MonetizationService::MonetizationService() {
    if (supa::SupabaseClient::isInitialized()) m_client = &supa::SupabaseClient::instance();
}

// Throwing instead of returning null lets each caller's try block handle a missing client like any
// other failure.
supa::SupabaseClient& MonetizationService::client() const {
    if (!m_client) throw base::AppException(QStringLiteral("The backend client is not initialized"));
    return *m_client;
}

// There are two separate refusals: nobody is signed in, or someone else is. `action` starts the
// second message, as in "Withdrawals can be requested only for the signed-in user".
void MonetizationService::requireSignedInUser(const QString& userId, const QString& action) const {
    const auto user = client().auth().currentUser();
    if (!user) throw base::AppException(QStringLiteral("User not authenticated"));
    if (user->id != userId) throw base::AppException(action + QStringLiteral(" only for the signed-in user"));
}

QCoro::Task<std::optional<CreatorMonetization>> MonetizationService::getCreatorMonetization(QString userId) const {
    try {
        const supa::Query query = client()
                                      .from(QStringLiteral("creator_monetization"))
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("user_id"), userId);
        // If no row matches, the call returns none without printing anything. Only exceptions,
        // such as a row that fromJson rejects, reach the "Error fetching monetization" line.
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!row) co_return std::nullopt;
        std::optional<CreatorMonetization> result = CreatorMonetization::fromJson(*row);
        co_return result;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching monetization: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<PaymentHistory>> MonetizationService::getPaymentHistory(QString userId) const {
    try {
        const supa::Query query = client()
                                      .from(QStringLiteral("payment_history"))
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("user_id"), userId)
                                      .order(QStringLiteral("requested_at"), supa::Desc);
        // The rows are converted in order. One row that PaymentHistory::fromJson rejects throws,
        // and the whole list is dropped for an empty one.
        const supa::PostgrestResponse response = co_await query.execute();
        QList<PaymentHistory> history;
        for (const QJsonValue& row : response.rows()) history.append(PaymentHistory::fromJson(row.toObject()));
        co_return history;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching payment history: ") + errorText(e));
    }
    co_return QList<PaymentHistory>{};
}

QCoro::Task<bool> MonetizationService::checkAndEnableMonetization(QString userId) const {
    try {
        requireSignedInUser(userId, QStringLiteral("Monetization can be checked"));
        // The procedure takes no arguments, so the backend alone decides which user it acts on.
        // That is why the id was checked against the signed-in user just before.
        const supa::Query call = client().rpc(QStringLiteral("check_and_enable_monetization"));
        const supa::PostgrestResponse response = co_await call.execute();
        // An answer that is not a boolean is treated as a failure. A false result can therefore
        // mean either not eligible or an error.
        if (!response.data.isBool()) throw base::AppException(QStringLiteral("Unexpected answer of the eligibility check"));
        co_return response.data.toBool();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error enabling monetization: ") + errorText(e));
    }
    co_return false;
}

QCoro::Task<QJsonObject> MonetizationService::requestWithdrawal(QString paymentMethodId, QString userId,
                                                                qint64 amountCents) const {
    try {
        requireSignedInUser(userId, QStringLiteral("Withdrawals can be requested"));
        QJsonObject args;
        args.insert(QStringLiteral("p_method_id"), paymentMethodId);
        args.insert(QStringLiteral("p_amount"), money::toJson(amountCents));
        const supa::Query call = client().rpc(QStringLiteral("request_withdrawal"), args);
        const supa::PostgrestResponse response = co_await call.execute();
        const QJsonObject result = response.data.toObject();
        // Only the type of "success" is checked. A backend refusal ("success": false with its own
        // "error") is returned unchanged, as are any other keys.
        if (!result.value(QStringLiteral("success")).isBool())
            throw base::AppException(QStringLiteral("Unexpected answer of the withdrawal request"));
        co_return result;
    } catch (const std::exception& e) {
        // The failure object has the same shape as a backend refusal, so callers read "success"
        // and "error" the same way in both cases.
        const QString error = errorText(e);
        consolePrint(QStringLiteral("Error requesting withdrawal: ") + error);
        QJsonObject failure;
        failure.insert(QStringLiteral("success"), false);
        failure.insert(QStringLiteral("error"), error);
        co_return failure;
    }
}

QCoro::Task<std::optional<QString>> MonetizationService::addPaymentMethod(QJsonObject accountDetails,
                                                                          QString accountHolderName,
                                                                          QString paymentMethod, QString provider,
                                                                          QString userId) const {
    try {
        QJsonObject clearDefault;
        clearDefault.insert(QStringLiteral("is_default"), false);
        const supa::Query clear = client()
                                      .from(QStringLiteral("creator_payment_methods"))
                                      .update(clearDefault)
                                      .eq(QStringLiteral("user_id"), userId);
        // This update runs before the insert, so once both requests succeed the new row is the
        // user's only default method.
        co_await clear.execute();

        const base::OrderedJsonObject row{
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("payment_method"), paymentMethod},
            {QStringLiteral("provider"), provider},
            {QStringLiteral("account_details"), accountDetails},
            {QStringLiteral("account_holder_name"), accountHolderName},
            {QStringLiteral("is_default"), true},
            {QStringLiteral("is_active"), true},
        };
        const supa::Query insert = client()
                                       .from(QStringLiteral("creator_payment_methods"))
                                       .insertOrdered(row)
                                       .select(QStringLiteral("id"));
        // single() expects exactly one inserted row back, and only its "id" column was selected.
        const QJsonObject inserted = co_await insert.single();
        const QJsonValue id = inserted.value(QStringLiteral("id"));
        // Only a JSON string is accepted as the id. Any other type raises, and the call returns
        // none.
        if (!id.isString()) throw base::AppException(QStringLiteral("\"id\" is not a text"));
        std::optional<QString> result = id.toString();
        co_return result;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error adding payment method: ") + errorText(e));
    }
    co_return std::nullopt;
}

// Follows the same pattern as getCreatorMonetization, keyed by course id, with no signed-in-user
// check.
QCoro::Task<std::optional<CourseAnalytics>> MonetizationService::getCourseAnalytics(QString courseId) const {
    try {
        const supa::Query query = client()
                                      .from(QStringLiteral("course_analytics"))
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("course_id"), courseId);
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!row) co_return std::nullopt;
        std::optional<CourseAnalytics> result = CourseAnalytics::fromJson(*row);
        co_return result;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching course analytics: ") + errorText(e));
    }
    co_return std::nullopt;
}
