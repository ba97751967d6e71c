#pragma once
// Server functions (`/functions/v1/<name>`), the steps that need a secret the
// client must not hold. One function so far:
//
// confirm-order-payment {"order_id", "order_tracking_id"}: reads the order as
// the caller (so only the caller's own order is found), asks the payment
// gateway for that tracking id's status with the server's merchant
// credentials, and marks the order "paid" only when the gateway reports it
// completed (status code 1) for this order (merchant reference = order id),
// for the order's total, in TZS. A paid order stays paid and says so.
// Answers {"status": "paid", "order_id": ...}; refusals carry {"message"}.

#include "server/http_server.h"

#include <QString>

namespace backend {

class PgConnection;
struct Settings;

struct PaymentGateway {
    QString baseUrl;          // e.g. https://cybqa.pesapal.com/pesapalv3
    QString consumerKey;
    QString consumerSecret;
    bool configured() const { return !baseUrl.isEmpty() && !consumerKey.isEmpty() && !consumerSecret.isEmpty(); }
};

class FunctionsService {
public:
    FunctionsService(PgConnection& db, const Settings& settings, PaymentGateway gateway);

    HttpResponse handle(const HttpRequest& request);

    // Seconds the server waits for each gateway answer.
    static constexpr int kGatewayTimeoutMs = 10000;

private:
    HttpResponse confirmOrderPayment(const HttpRequest& request);

    PgConnection& m_db;
    const Settings& m_settings;
    PaymentGateway m_gateway;
};

} // namespace backend
