#pragma once
// A stand-in for the Pesapal API 3.0 on its own port and thread, on the wire
// of ../shared/reference/pesapal-v3.md: tokens, IPN registration and list,
// order submission, transaction status, a payment page with "pay" and "fail"
// buttons, and test controls.
//
// Paths, below the base address http://127.0.0.1:<port>/pesapalv3:
//   POST /api/Auth/RequestToken                 consumer key and secret -> token
//   POST /api/URLSetup/RegisterIPN, GET /api/URLSetup/GetIpnList
//   POST /api/Transactions/SubmitOrderRequest   bearer and notification id checked
//   GET  /api/Transactions/GetTransactionStatus?orderTrackingId=<id>
//   GET  /pesapaliframe/PesapalIframe3/Index?OrderTrackingId=<id>   the payment page
//   POST /pay                                   the page's buttons (OrderTrackingId, outcome=paid|failed);
//                                               the outcome is then notified (IPN, GET) to the URL
//                                               registered for the order's notification id
// Test controls, for the test suite only: each needs `Authorization: Bearer
// <control token>`, a random token made at start (controlToken()) that the
// server prints; anything else is 401.
//   POST /__control/scenario        {"token"|"submit"|"status": <switch>, "amount_limit": n,
//                                     "token_lifetime_seconds": n, "no_answer_ms": n}
//   POST /__control/orders/<id>     {"status": "pending"|"completed"|"failed"|"reversed"}
//   GET  /__control/requests        every recorded API request: method, raw path, headers, body
//   POST /__control/reset           orders, tokens, recorded requests and switches back to the start
// Switches: token: "401", "400", "500", "no_token", "undecodable", "no_answer";
// submit: "http_500", "amount_limit", "invalid_phone", "other_code_empty_message",
// "error_400_with_address", "no_address", "undecodable", "no_answer"; status: "http_500", "no_answer".
// Merchants (consumer key and secret) and the registered IPN id come from the
// server's settings file; nothing is printed.

#include <QString>

#include <memory>

class QThread;

namespace backend {

struct PesapalMerchant {
    QString consumerKey;
    QString consumerSecret;
    QString ipnId;
    QString ipnUrl; // where the notifications of ipnId go
};

class PesapalStandIn {
public:
    explicit PesapalStandIn(PesapalMerchant merchant);
    ~PesapalStandIn();

    // Listens on 127.0.0.1:`port` (0 picks a free one) in a thread of its own.
    bool start(quint16 port, QString* error);
    // e.g. "http://127.0.0.1:40123/pesapalv3"
    QString baseUrl() const;
    // What the test controls require.
    QString controlToken() const { return m_controlToken; }

private:
    class Worker;
    PesapalMerchant m_merchant;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    QString m_controlToken;
};

} // namespace backend
