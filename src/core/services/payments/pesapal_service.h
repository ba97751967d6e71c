#pragma once
// Payments through the Pesapal API 3.0, as the signed-in member: whether the
// gateway gives the merchant a token, the submission of an order for payment
// (which gives the payment page's address) and a transaction's status. The
// merchant's credentials live only on the backend: each step is a backend
// function (pesapal-token, pesapal-submit-order, pesapal-transaction-status)
// that checks the member's session and that the order is theirs, calls the
// gateway and hands back the gateway's status and answer, which are read
// here as if the gateway had answered. The token of a flow is the member's
// own access token, the bearer of those functions. Every flow asks afresh;
// the service keeps no state between calls.
//
// The settings (the gateway's base address, whose payment pages may be
// opened, the callback address, the fallback billing e-mail) come from
// AppSettings. Every request has a transfer time-out; certificates are always
// verified; plain http is accepted only for a loopback gateway. Tokens never
// reach the console or an error text.

#include "core/widgets/cart/order.h"
#include "platform/base/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

struct PesapalSettings {
    QString baseUrl;          // without a trailing slash
    QString callbackUrl;
    QString fallbackBillingEmail;

    static PesapalSettings fromAppSettings();
};

// Who pays: what the billing address is made of.
struct Payer {
    std::optional<QString> email;        // the signed-in user's e-mail
    bool hasProfile = false;
    std::optional<QString> fullName;     // the profile's "full_name"
    std::optional<QString> phoneNumber;  // the profile's "phone_number"
};

class PesapalService {
public:
    static constexpr qint64 kCommonLimitCents = 100000'00;

    PesapalService();
    explicit PesapalService(PesapalSettings settings);
    ~PesapalService();
    PesapalService(const PesapalService&) = delete;
    PesapalService& operator=(const PesapalService&) = delete;

    QCoro::Task<std::optional<QString>> getAuthToken();
    // The payment data: "order_tracking_id", "merchant_reference", "redirect_url".
    QCoro::Task<QJsonObject> submitOrderRequest(Order order, QString token);
    // The payment page's address; none when no token was obtained.
    QCoro::Task<std::optional<QString>> initiatePayment(Order order);
    QCoro::Task<std::optional<QJsonObject>> getTransactionStatus(QString orderTrackingId, QString token);

    // The submission body, keys in their fixed order; the amount with exactly
    // two decimals. The backend adds the merchant's notification id.
    static base::OrderedJsonObject submissionBody(const Order& order, const Payer& payer, const PesapalSettings& settings);
    static base::OrderedJsonObject billingAddress(const Order& order, const Payer& payer, const PesapalSettings& settings);
    // The error text for a gateway error code.
    static QString gatewayErrorMessage(const QString& code, const QString& message, qint64 totalCents);
    // https, or http to this machine only.
    static bool isAllowedGateway(const QUrl& url);

    // Each request's transfer time-out (30 s).
    static std::chrono::milliseconds requestTimeout();
    static void setRequestTimeoutForTests(std::chrono::milliseconds timeout);

private:
    struct Reply;
    QCoro::Task<Reply> send(QByteArray verb, QNetworkRequest request, QByteArray body, QString bearer);
    // A backend function's answer; `bearer` empty: the session's.
    QCoro::Task<Reply> callFunction(QString name, QByteArray body, QString bearer);
    // The gateway's status and answer relayed by a function; a refusal of the
    // function itself raises its message.
    static Reply relayedAnswer(const Reply& function);
    QCoro::Task<Payer> readPayer();
    void printSafe(const QString& line) const;
    QString redact(QString text) const;
    void checkGateway() const;

    PesapalSettings m_settings;
    QNetworkAccessManager* m_network;
    QString m_lastToken;
};
