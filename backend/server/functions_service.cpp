/*
 * Runs server functions that need the merchant's credentials; the only one so far confirms an
 * order's payment. handle picks the function from the path and turns database errors into 500.
 * confirmOrderPayment reads the order as the signed-in caller, gets a gateway token, then asks for
 * the transaction's status. Only after every check passes does it mark the order paid, in a second
 * transaction under the service role. Each gateway call blocks the calling thread until an answer
 * or a time-out.
 */
#include "server/functions_service.h"

#include "server/crypto.h"
#include "server/pg.h"
#include "server/settings.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QUrl>

#include <cmath>
#include <memory>

namespace backend {

namespace {

HttpResponse message(int status, const QString& text) {
    return HttpResponse::json(status, QJsonDocument(QJsonObject{{"message", text}}).toJson(QJsonDocument::Compact));
}

struct GatewayAnswer {
    int status = 0;        // 0: no answer
    QByteArray body;
};

// Plain http only to this machine; everything else must be https.
bool allowedGateway(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) return !url.host().isEmpty();
    if (url.scheme() != QLatin1String("http")) return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// One request to the gateway, made on a thread of its own so that a gateway
// living in this process (the stand-in) can answer meanwhile. Certificates
// are verified as Qt does by default; the transfer has a time-out.
GatewayAnswer callGateway(const QByteArray& verb, const QUrl& url, const QByteArray& bearer, const QByteArray& body) {
    GatewayAnswer answer;
    // The lambda captures answer and the arguments by reference, which holds only because wait()
    // below returns after the thread has finished.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QNetworkAccessManager nam;
        QNetworkRequest request(url);
        request.setTransferTimeout(FunctionsService::kGatewayTimeoutMs);
        request.setRawHeader("Accept", "application/json");
        if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer);
        QNetworkReply* reply = nullptr;
        if (verb == "POST") {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            reply = nam.post(request, body);
        } else {
            reply = nam.get(request);
        }
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished would never signal again, so the loop runs only while
        // the reply is pending.
        if (!reply->isFinished()) loop.exec();
        // A reply with no HTTP status, such as a refused connection or a time-out, reads as 0,
        // which callers take as no answer.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        delete reply;
    }));
    thread->start();
    thread->wait();
    return answer;
}

// Rounds to whole cents: 1500.25 gives 150025, and 19.99 * 100, which is 1998.9999... in floating
// point, still gives 1999.
qint64 centsOf(double amount) { return qint64(std::llround(amount * 100.0)); }

} // namespace

FunctionsService::FunctionsService(PgConnection& db, const Settings& settings, PaymentGateway gateway)
    : m_db(db), m_settings(settings), m_gateway(std::move(gateway)) {}

HttpResponse FunctionsService::handle(const HttpRequest& request) {
    // '/functions/v1/confirm-order-payment' yields 'confirm-order-payment'; any other name,
    // including an empty one, ends in 404.
    const QString name = request.path.mid(QStringLiteral("/functions/v1/").size());
    if (name == QLatin1String("confirm-order-payment")) {
        if (request.method != "POST") return message(405, QStringLiteral("Method Not Allowed"));
        try {
            return confirmOrderPayment(request);
        } catch (const PgError&) {
            // A database error may come between BEGIN and COMMIT, so the open transaction is
            // rolled back before the connection serves anything else.
            m_db.rollbackQuietly();
            return message(500, QStringLiteral("The order could not be read or written"));
        }
    }
    return message(404, QStringLiteral("Function not found"));
}

HttpResponse FunctionsService::confirmOrderPayment(const HttpRequest& request) {
    // The caller: a signed-in user.
    const QByteArray authorization = request.header("authorization");
    // Only the exact prefix 'Bearer ' counts; anything else passes an empty token to verifyJwt.
    const QByteArray token = authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
    const JwtCheck check = verifyJwt(token, m_settings.jwtSecret);
    // A valid signature is not enough, since project keys signed with the same secret carry other
    // roles; only the role authenticated passes.
    if (!check.ok() || check.claims.value("role").toString() != QLatin1String("authenticated"))
        return message(401, QStringLiteral("Sign in to confirm a payment"));

    // A body that is not a JSON object parses to an empty object and ends in the 400 below.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString orderId = body.value("order_id").toString();
    const QString trackingId = body.value("order_tracking_id").toString();
    if (orderId.isEmpty() || trackingId.isEmpty())
        return message(400, QStringLiteral("order_id and order_tracking_id are required"));

    // The order as the caller may see it: another user's order is not found.
    const QByteArray claims = QJsonDocument(check.claims).toJson(QJsonDocument::Compact);
    m_db.ensureOpen();
    m_db.exec("BEGIN READ ONLY");
    // The third argument true makes both settings local to this transaction, so the caller's
    // claims apply to the SELECT and are gone after COMMIT.
    m_db.exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)", {claims});
    // The total is cast to whole cents so it compares exactly with centsOf of the gateway's
    // amount. The id is compared as text, so a malformed id finds no row.
    const PgResult order = m_db.exec("SELECT (total * 100)::bigint, status FROM public.orders WHERE id::text = $1",
                                     {orderId.toUtf8()});
    m_db.exec("COMMIT");
    if (order.rows() == 0) return message(404, QStringLiteral("Order not found"));
    const qint64 totalCents = order.value(0, 0).toLongLong();
    // A paid order answers 200 with already_paid and makes no gateway call.
    if (order.text(0, 1) == QLatin1String("paid"))
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"status", "paid"}, {"order_id", orderId},
                                                                 {"already_paid", true}})
                                           .toJson(QJsonDocument::Compact));

    if (!m_gateway.configured()) return message(503, QStringLiteral("Payment confirmation is not configured"));
    const QUrl base(m_gateway.baseUrl);
    // This is checked before credentials are sent, so the consumer secret goes over plain http
    // only to this machine.
    if (!allowedGateway(base)) return message(503, QStringLiteral("The payment gateway address must use https"));

    const QByteArray credentials = QJsonDocument(QJsonObject{{"consumer_key", m_gateway.consumerKey},
                                                             {"consumer_secret", m_gateway.consumerSecret}})
                                       .toJson(QJsonDocument::Compact);
    const GatewayAnswer tokenAnswer = callGateway("POST", QUrl(m_gateway.baseUrl + "/api/Auth/RequestToken"), {}, credentials);
    if (tokenAnswer.status == 0) return message(502, QStringLiteral("The payment gateway could not be reached"));
    const QByteArray gatewayToken = QJsonDocument::fromJson(tokenAnswer.body).object().value("token").toString().toUtf8();
    if (tokenAnswer.status != 200 || gatewayToken.isEmpty())
        return message(502, QStringLiteral("The payment gateway refused the merchant credentials"));

    QUrl statusUrl(m_gateway.baseUrl + "/api/Transactions/GetTransactionStatus");
    // Percent-encoding keeps a tracking id such as 'a&b=c' one parameter instead of several.
    statusUrl.setQuery(QStringLiteral("orderTrackingId=") + QString::fromLatin1(QUrl::toPercentEncoding(trackingId)),
                       QUrl::StrictMode);
    const GatewayAnswer statusAnswer = callGateway("GET", statusUrl, gatewayToken, {});
    if (statusAnswer.status == 0) return message(502, QStringLiteral("The payment gateway could not be reached"));
    if (statusAnswer.status != 200) return message(502, QStringLiteral("The payment gateway did not give the payment's status"));
    const QJsonObject status = QJsonDocument::fromJson(statusAnswer.body).object();

    const QJsonValue code = status.value("status_code");
    // Only the JSON number 1 counts as completed; a missing field or the string "1" is refused,
    // with the gateway's description when it gives one.
    if (!code.isDouble() || code.toInt() != 1) {
        const QString description = status.value("payment_status_description").toString();
        return message(409, QStringLiteral("The payment is not completed yet (%1)")
                                .arg(description.isEmpty() ? QStringLiteral("no status") : description));
    }
    // This stops a completed payment made for another order from marking this one paid.
    if (status.value("merchant_reference").toString() != orderId)
        return message(409, QStringLiteral("This payment belongs to another order"));
    const QJsonValue amount = status.value("amount");
    // An amount of 1500.5 gives 150050 and matches a total of 1500.50; an amount of 1500.4 gives
    // 150040 and is refused.
    if (!amount.isDouble() || centsOf(amount.toDouble()) != totalCents)
        return message(409, QStringLiteral("The amount paid does not match the order total"));
    if (status.value("currency").toString() != QLatin1String("TZS"))
        return message(409, QStringLiteral("The payment was not made in TZS"));

    const QJsonObject record{{"order_tracking_id", trackingId},
                             {"confirmation_code", status.value("confirmation_code")},
                             {"payment_method", status.value("payment_method")},
                             {"confirmed_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    m_db.exec("BEGIN");
    // The write runs under the service role, not the caller's, in its own transaction after every
    // gateway check.
    m_db.exec("SELECT set_config('role', 'service_role', true), set_config('request.jwt.claims', '{\"role\":\"service_role\"}', true)");
    // The condition status <> 'paid' makes a confirmation racing this one change nothing, so the
    // first record stays; both still answer 200. nullif stores an empty payment method as NULL.
    m_db.exec("UPDATE public.orders SET status = 'paid', payment_method = nullif($2, ''), pesapal_data = $3::jsonb, "
              "updated_at = now() WHERE id::text = $1 AND status <> 'paid'",
              {orderId.toUtf8(), status.value("payment_method").toString().toUtf8(),
               QJsonDocument(record).toJson(QJsonDocument::Compact)});
    m_db.exec("COMMIT");
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{"status", "paid"}, {"order_id", orderId}})
                                       .toJson(QJsonDocument::Compact));
}

} // namespace backend
