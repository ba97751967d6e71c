#pragma once
// Creator earnings over the backend: the creator's monetization row and
// payment history, the eligibility check, payout methods, withdrawal requests
// and one course's analytics. Nothing is cached; every public operation
// catches its own failures, prints one "Error ..." line and returns its
// failure value.
//
// Eligibility and balances are the backend's: the check and the withdrawal
// are remote procedures that act for the signed-in user only
// (`check_and_enable_monetization`, `request_withdrawal`), so both refuse a
// user id other than the signed-in user's before sending anything.

#include "features/monetization/course_analytics.h"
#include "features/monetization/creator_monetization.h"
#include "features/monetization/payment_history.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace supa {
class SupabaseClient;
}

class MonetizationService {
public:
    // Takes the backend client library's process-wide client (when there is
    // none yet, every call fails through its ordinary error path).
    MonetizationService();

    // The creator's row; none without one (silently) or on failure
    // ("Error fetching monetization: ").
    QCoro::Task<std::optional<CreatorMonetization>> getCreatorMonetization(QString userId) const;
    // The creator's payout requests, newest first; empty on failure
    // ("Error fetching payment history: "), also when one row cannot be read.
    QCoro::Task<QList<PaymentHistory>> getPaymentHistory(QString userId) const;
    // Asks the backend to compute the creator's statistics and, when they
    // pass, to mark the creator monetized. True when monetized now; false
    // when not eligible or on failure ("Error enabling monetization: ").
    QCoro::Task<bool> checkAndEnableMonetization(QString userId) const;
    // Requests a payout of `amountCents` US cents to one of the creator's own
    // payout methods. Success: {"success": true, "payment_id", "transaction_id",
    // "net_amount"}; refusal or failure: {"success": false, "error": text}
    // (failures print "Error requesting withdrawal: ").
    QCoro::Task<QJsonObject> requestWithdrawal(QString paymentMethodId, QString userId, qint64 amountCents) const;
    // Registers a payout method as the creator's new default; its id, or none
    // on failure ("Error adding payment method: ").
    QCoro::Task<std::optional<QString>> addPaymentMethod(QJsonObject accountDetails, QString accountHolderName,
                                                         QString paymentMethod, QString provider,
                                                         QString userId) const;
    // One course's totals; none without a row (silently) or on failure
    // ("Error fetching course analytics: ").
    QCoro::Task<std::optional<CourseAnalytics>> getCourseAnalytics(QString courseId) const;

private:
    supa::SupabaseClient& client() const;
    // Raises unless `userId` is the signed-in user's id.
    void requireSignedInUser(const QString& userId, const QString& action) const;

    supa::SupabaseClient* m_client = nullptr;
};
