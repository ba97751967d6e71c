/*
 * Imitates the payment gateway for tests: a Worker object, moved to a thread of its own, runs an
 * HttpServer with two routes, the gateway's API under kBase and a /__control route kept behind a
 * bearer token. API calls are logged and answered from in-memory orders, access tokens and IPN
 * registrations. Switch strings set through /__control/scenario make single endpoints fail in
 * chosen ways. A submitted order gets a pay page whose form posts to /pay, which sets the order's
 * outcome and sends the IPN GET. PesapalStandIn creates the thread and worker and runs listen
 * there through a blocking call, and it deletes the worker on that same thread before stopping it.
 */
#include "server/pesapal_standin.h"

#include "server/crypto.h"
#include "server/http_server.h"
#include "server/json_writer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <QThread>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace backend {

namespace {

// Prefix of every gateway path. The route claims any path starting with it, and handlers drop its
// 10 characters, so "/pesapalv3/api/Auth/RequestToken" is matched as "/api/Auth/RequestToken".
const QString kBase = QStringLiteral("/pesapalv3");

// Used for order tracking ids and for registered IPN ids.
QString newGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Pesapal writes its status times in East Africa Time without an offset.
QString eatNow() {
    // UTC moved on three hours, with the offset left out of the text, so 09:00:00.000 UTC is
    // written as 12:00:00.000.
    return QDateTime::currentDateTimeUtc().addSecs(3 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

HttpResponse jsonReply(int status, const QJsonObject& body) {
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The gateway's error shape: the status "500" sits inside the body, and callers choose the HTTP
// status on their own, most often 200.
QJsonObject apiError(const QString& code, const QString& message) {
    return QJsonObject{{"error", QJsonObject{{"error_type", "api_error"}, {"code", code}, {"message", message}}},
                       {"status", "500"}};
}

HttpResponse unauthorized() {
    return jsonReply(401, QJsonObject{{"error", QJsonObject{{"error_type", "api_error"}, {"code", "unauthorized"},
                                                            {"message", "Invalid or expired token"}}},
                                      {"status", "401"}});
}

// Escapes only the text it is given; page() inserts its content argument as it stands, so callers
// escape any data taken from orders before passing it.
QString htmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

} // namespace

class PesapalStandIn::Worker : public QObject {
public:
    Worker(PesapalMerchant merchant, QByteArray controlToken)
        : m_merchant(std::move(merchant)), m_controlToken(std::move(controlToken)) {
        // The default values live in reset(), so the member initialisers and a /__control/reset
        // leave the same state.
        reset();
    }

    // Runs on the worker's thread through start()'s blocking call, so the HttpServer, a child of
    // this object, is created on the thread it lives on.
    bool listen(quint16 port) {
        m_server = new HttpServer(this);
        // Small bodies, answered at once on this object's thread.
        const auto plan = [](const HttpRequest&) { return HttpServer::BodyPlan{1024 * 1024, false}; };
        // One route serves every gateway path, and api() dispatches on the path and method.
        m_server->route({kBase, plan, {},
                         [this](HttpRequest r, std::shared_ptr<PgCancelToken>, HttpServer::Responder reply) {
                             // The silent gateway answers late from a timer, so
                             // the stand-in goes on serving meanwhile.
                             if (silent(r)) {
                                 // Recorded here because the early return skips api(), which
                                 // records the other calls; each API request is therefore logged
                                 // exactly once.
                                 record(r);
                                 // The timer's context is this object, so the late 504 fires on
                                 // the worker's thread after m_noAnswerMs (35000 ms unless a
                                 // scenario changes it), and if the worker is deleted first it
                                 // does not fire at all.
                                 QTimer::singleShot(m_noAnswerMs, this, [reply] {
                                     reply(jsonReply(504, QJsonObject{{"message", "late"}}));
                                 });
                                 return;
                             }
                             reply(api(r));
                         }});
        // Paths are matched whole inside control(), not with the prefix stripped.
        m_server->route({QStringLiteral("/__control"), plan,
                         [this](const HttpRequest& r) -> std::optional<HttpResponse> {
                             // The token is checked from the head alone, so a refused control
                             // request is answered 401 before any of its body is read.
                             if (controlAllowed(r)) return std::nullopt;
                             return jsonReply(401, QJsonObject{{"message", "The control token is missing or wrong"}});
                         },
                         [this](HttpRequest r, std::shared_ptr<PgCancelToken>, HttpServer::Responder reply) {
                             reply(control(r));
                         }});
        m_server->setFallback([](const HttpRequest&) {
            return jsonReply(404, QJsonObject{{"message", "Not Found"}});
        });
        return m_server->listen(port);
    }
    quint16 port() const { return m_server ? m_server->port() : 0; }

private:
    // Kept per tracking id in m_orders from submission until a reset.
    struct Order {
        QString merchantReference;
        qint64 amountCents = 0;
        QString currency;
        QString description;
        QString callbackUrl;
        // Only pay() (1 or 2) and the control orders path (an index into its four names) change
        // this, so it always stays within 0..3 and can index the status descriptions.
        int statusCode = 0;   // 0 pending (invalid), 1 completed, 2 failed, 3 reversed
        QString createdDate;
        QString confirmationCode;
        QString notificationId;
    };
    struct Token {
        QDateTime expires;
    };

    // Also run by /__control/reset. It clears tokens, so clients must fetch new ones afterwards.
    // The merchant's configured IPN id, if any, comes back as a GET registration.
    void reset() {
        m_orders.clear();
        m_tokens.clear();
        m_requests = QJsonArray();
        m_tokenSwitch.clear();
        m_submitSwitch.clear();
        m_statusSwitch.clear();
        m_amountLimitCents = 0;
        m_tokenLifetime = 300;
        m_noAnswerMs = 35000;
        m_ipns = QJsonArray();
        if (!m_merchant.ipnId.isEmpty())
            m_ipns.append(ipnEntry(m_merchant.ipnId, m_merchant.ipnUrl, 0));
    }

    // notification_type 0 means GET and 1 means POST.
    static QJsonObject ipnEntry(const QString& id, const QString& url, int type) {
        return QJsonObject{{"url", url},
                           {"created_date", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                           {"ipn_id", id},
                           {"notification_type", type},
                           {"ipn_notification_type_description", type == 0 ? "GET" : "POST"},
                           {"ipn_status", 1},
                           {"ipn_status_decription", "Active"},
                           {"error", QJsonValue::Null},
                           {"status", "200"}};
    }

    // Headers are stored as [name, value] pairs in the order they came. "raw" rebuilds the request
    // line from the decoded path plus the query as sent, for example "GET
    // /pesapalv3/api/...?orderTrackingId=x".
    void record(const HttpRequest& r) {
        QJsonArray headers;
        for (const auto& [name, value] : r.headers)
            headers.append(QJsonArray{QString::fromLatin1(name), QString::fromUtf8(value)});
        QString raw = QString::fromUtf8(r.method) + QLatin1Char(' ') + r.path;
        if (!r.rawQuery.isEmpty()) raw += QLatin1Char('?') + QString::fromLatin1(r.rawQuery);
        m_requests.append(QJsonObject{{"method", QString::fromUtf8(r.method)},
                                      {"path", r.path},
                                      {"raw", raw},
                                      {"headers", headers},
                                      {"body", QString::fromUtf8(r.body)}});
    }

    // The gateway that never answers: the connection stays silent well past
    // any client's time-out.
    bool silent(const HttpRequest& r) const {
        // Each switch answers to the value "no_answer" on its own endpoint; every other path
        // always gets a normal answer.
        const QString path = r.path.mid(kBase.size());
        if (path == QLatin1String("/api/Auth/RequestToken")) return m_tokenSwitch == QLatin1String("no_answer");
        if (path == QLatin1String("/api/Transactions/SubmitOrderRequest")) return m_submitSwitch == QLatin1String("no_answer");
        if (path == QLatin1String("/api/Transactions/GetTransactionStatus")) return m_statusSwitch == QLatin1String("no_answer");
        return false;
    }

    // The bearer token is compared with m_controlToken.
    bool controlAllowed(const HttpRequest& r) const {
        const QByteArray header = r.header("authorization");
        if (!header.startsWith("Bearer ")) return false;
        const QByteArray given = header.mid(7).trimmed();
        // Compared in constant time.
        unsigned difference = unsigned(given.size() ^ m_controlToken.size());
        for (qsizetype i = 0; i < m_controlToken.size(); ++i)
            difference |= unsigned(uchar(i < given.size() ? given[i] : 0) ^ uchar(m_controlToken[i]));
        return difference == 0;
    }

    // The payment's outcome to the address registered for its notification
    // id, as the gateway's IPN does (GET with the three parameters).
    void notify(const QString& tracking, const Order& order) {
        QString address;
        // The loop does not stop at a match, so if the same id were registered twice the last
        // entry's url would be used. An unknown id leaves the address empty, and the check below
        // then sends nothing.
        for (const QJsonValue& v : m_ipns)
            if (v.toObject().value("ipn_id").toString() == order.notificationId) address = v.toObject().value("url").toString();
        const QUrl url(address);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) return;
        QUrl target = url;
        // The three parameters are added after any query the registered url already carries.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("OrderTrackingId"), tracking);
        query.addQueryItem(QStringLiteral("OrderMerchantReference"), order.merchantReference);
        query.addQueryItem(QStringLiteral("OrderNotificationType"), QStringLiteral("IPNCHANGE"));
        target.setQuery(query);
        // Created on first use, as a child, on the worker's thread. The proxy is switched off so
        // requests go straight to the target, local addresses included.
        if (!m_network) {
            m_network = new QNetworkAccessManager(this);
            m_network->setProxy(QNetworkProxy::NoProxy);
        }
        QNetworkRequest request(target);
        request.setTransferTimeout(30000);
        request.setRawHeader("Accept", "application/json");
        QNetworkReply* reply = m_network->get(request);
        // The reply's outcome is never read; the reply only deletes itself when it finishes, after
        // at most the 30 s transfer time-out set above.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    // Tokens are removed only by reset(), so an expired token stays in the map but is refused by
    // its expiry time.
    bool bearerOk(const HttpRequest& r) {
        const QByteArray header = r.header("authorization");
        if (!header.startsWith("Bearer ")) return false;
        const QString token = QString::fromLatin1(header.mid(7).trimmed());
        const auto it = m_tokens.constFind(token);
        return it != m_tokens.constEnd() && it->expires > QDateTime::currentDateTimeUtc();
    }

    // Every call is logged before dispatch, so /__control/requests also shows refused and unknown
    // calls. A known path with the wrong method falls through to 404.
    HttpResponse api(const HttpRequest& r) {
        record(r);
        const QString path = r.path.mid(kBase.size());
        if (path == QLatin1String("/api/Auth/RequestToken") && r.method == "POST") return requestToken(r);
        if (path == QLatin1String("/api/URLSetup/RegisterIPN") && r.method == "POST") return registerIpn(r);
        if (path == QLatin1String("/api/URLSetup/GetIpnList") && r.method == "GET") {
            if (!bearerOk(r)) return unauthorized();
            return HttpResponse::json(200, QJsonDocument(m_ipns).toJson(QJsonDocument::Compact));
        }
        if (path == QLatin1String("/api/Transactions/SubmitOrderRequest") && r.method == "POST") return submit(r);
        if (path == QLatin1String("/api/Transactions/GetTransactionStatus") && r.method == "GET") return status(r);
        if (path == QLatin1String("/pesapaliframe/PesapalIframe3/Index") && r.method == "GET") return payPage(r);
        if (path == QLatin1String("/pay") && r.method == "POST") return pay(r);
        return jsonReply(404, QJsonObject{{"message", "Not Found"}});
    }

    // The switches are checked before the credentials, so a failure scenario applies whatever the
    // caller sends.
    HttpResponse requestToken(const HttpRequest& r) {
        if (m_tokenSwitch == QLatin1String("401")) return jsonReply(401, apiError("unauthorized", "Unauthorized"));
        if (m_tokenSwitch == QLatin1String("400")) return jsonReply(400, apiError("bad_request", "Bad request"));
        if (m_tokenSwitch == QLatin1String("500")) return jsonReply(500, apiError("server_error", "Internal error"));
        if (m_tokenSwitch == QLatin1String("undecodable")) {
            HttpResponse html;
            html.status = 200;
            html.setHeader("Content-Type", "text/html");
            html.body = "<html><body>Service temporarily unavailable</body></html>";
            return html;
        }
        if (m_tokenSwitch == QLatin1String("no_token"))
            return jsonReply(200, QJsonObject{{"error", QJsonValue::Null}, {"status", "200"},
                                              {"message", "Request processed successfully"}});
        // A body that is not a JSON object gives empty key and secret, which then fail the
        // credential check below.
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QString key = body.value("consumer_key").toString();
        const QString secret = body.value("consumer_secret").toString();
        // Pesapal answers bad credentials with 200 and an error object.
        if (m_merchant.consumerKey.isEmpty() || key != m_merchant.consumerKey || secret != m_merchant.consumerSecret)
            return jsonReply(200, apiError("invalid_consumer_key_or_secret_provided", ""));
        // 32 random bytes in base64url without padding make a 43-character token.
        const QString token = QString::fromLatin1(randomBytes(32).toBase64(QByteArray::Base64UrlEncoding |
                                                                            QByteArray::OmitTrailingEquals));
        const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(m_tokenLifetime);
        m_tokens.insert(token, Token{expires});
        // The pattern writes the milliseconds followed by four zeros.
        return jsonReply(200, QJsonObject{{"token", token},
                                          {"expiryDate", expires.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz0000Z"))},
                                          {"error", QJsonValue::Null},
                                          {"status", "200"},
                                          {"message", "Request processed successfully"}});
    }

    // type is taken from the body's "ipn_notification_type" and must be exactly "GET" or "POST".
    HttpResponse registerIpn(const HttpRequest& r) {
        if (!bearerOk(r)) return unauthorized();
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QString url = body.value("url").toString();
        const QString type = body.value("ipn_notification_type").toString();
        if (url.isEmpty() || (type != QLatin1String("GET") && type != QLatin1String("POST")))
            return jsonReply(200, apiError("invalid_ipn_details", "url and ipn_notification_type are required"));
        // A new GUID becomes the ipn_id that orders later name as their notification_id.
        QJsonObject entry = ipnEntry(newGuid(), url, type == QLatin1String("GET") ? 0 : 1);
        m_ipns.append(entry);
        // The id is the entry's 1-based position in the list, added only to the answer and not
        // stored in m_ipns.
        entry.insert("id", m_ipns.size());
        return jsonReply(200, entry);
    }

    bool ipnKnown(const QString& id) const {
        for (const QJsonValue& v : m_ipns)
            if (v.toObject().value("ipn_id").toString() == id) return true;
        return false;
    }

    // The order of checks decides which error a caller sees: token, forced HTTP errors, JSON
    // parsing, required fields, known IPN id, amount limit, then the forced gateway errors. Only a
    // request that passes all of them creates an order.
    HttpResponse submit(const HttpRequest& r) {
        if (!bearerOk(r)) return unauthorized();
        if (m_submitSwitch == QLatin1String("http_500")) return jsonReply(500, QJsonObject{{"message", "Internal error"}});
        if (m_submitSwitch == QLatin1String("undecodable")) {
            HttpResponse html;
            html.status = 200;
            html.setHeader("Content-Type", "text/html");
            html.body = "<html>gateway error</html>";
            return html;
        }
        QJsonParseError parse{};
        const QJsonObject body = QJsonDocument::fromJson(r.body, &parse).object();
        // A body that does not parse gets 400, while a parsed body missing fields gets 200 with an
        // error object, as the gateway does.
        if (parse.error != QJsonParseError::NoError) return jsonReply(400, apiError("invalid_request", "Body is not JSON"));
        const QString reference = body.value("id").toString();
        const QJsonValue amount = body.value("amount");
        if (reference.isEmpty() || reference.size() > 50 || !amount.isDouble() || body.value("currency").toString().isEmpty() ||
            body.value("callback_url").toString().isEmpty() || !body.value("billing_address").isObject())
            return jsonReply(200, apiError("invalid_request", "A required field is missing"));
        if (!ipnKnown(body.value("notification_id").toString()))
            return jsonReply(200, apiError("invalid_ipn_id", "The notification id is not registered"));
        // Rounded to whole cents, so an amount of 12.5 becomes 1250.
        const qint64 cents = qint64(std::llround(amount.toDouble() * 100.0));
        // A limit of 0, the reset value, means no limit; the "amount_limit" switch refuses every
        // amount.
        if ((m_amountLimitCents > 0 && cents > m_amountLimitCents) || m_submitSwitch == QLatin1String("amount_limit"))
            return jsonReply(200, apiError("amount_exceeds_default_limit", "Amount exceeds the default limit"));
        if (m_submitSwitch == QLatin1String("invalid_phone"))
            return jsonReply(200, apiError("invalid_phone_number", "The phone number is not valid"));
        if (m_submitSwitch == QLatin1String("other_code_empty_message"))
            return jsonReply(200, apiError("duplicate_merchant_reference", ""));

        const QString tracking = newGuid();
        Order order;
        order.merchantReference = reference;
        order.amountCents = cents;
        order.currency = body.value("currency").toString();
        order.description = body.value("description").toString();
        order.callbackUrl = body.value("callback_url").toString();
        order.createdDate = eatNow();
        order.notificationId = body.value("notification_id").toString();
        m_orders.insert(tracking, order);
        QJsonObject reply{{"order_tracking_id", tracking}, {"merchant_reference", reference},
                          {"redirect_url", QStringLiteral("http://127.0.0.1:%1%2/pesapaliframe/PesapalIframe3/Index?OrderTrackingId=%3")
                                               .arg(port()).arg(kBase, tracking)},
                          {"error", QJsonValue::Null}, {"status", "200"}};
        // These two switches change only the answer; the order above is already stored and can be
        // paid and queried.
        if (m_submitSwitch == QLatin1String("no_address")) reply.remove("redirect_url");
        if (m_submitSwitch == QLatin1String("error_400_with_address")) {
            reply.insert("error", QJsonObject{{"error_type", "api_warning"}, {"code", "billing_address_incomplete"},
                                              {"message", "Some billing fields were empty"}});
            reply.insert("status", "400");
        }
        return jsonReply(200, reply);
    }

    // The tracking id comes from the "orderTrackingId" query value. An unknown id gets a 200
    // answer with status_code 0 and "INVALID".
    HttpResponse status(const HttpRequest& r) {
        if (!bearerOk(r)) return unauthorized();
        if (m_statusSwitch == QLatin1String("http_500")) return jsonReply(500, QJsonObject{{"message", "Internal error"}});
        const QString tracking = r.queryValue(QStringLiteral("orderTrackingId"));
        const auto it = m_orders.constFind(tracking);
        if (it == m_orders.constEnd()) {
            QJsonObject reply = apiError("invalid_order_tracking_id", "The order tracking id is not known");
            reply.insert("status_code", 0);
            reply.insert("payment_status_description", "INVALID");
            return jsonReply(200, reply);
        }
        const Order& o = *it;
        static const char* descriptions[] = {"INVALID", "Completed", "Failed", "Reversed"};
        // Built from the cents so the amount carries exactly two decimals: 1250 becomes "12.50",
        // sent as the number 12.5.
        const QString amountText = QStringLiteral("%1.%2").arg(o.amountCents / 100).arg(o.amountCents % 100, 2, 10, QLatin1Char('0'));
        QJsonObject reply{{"payment_method", o.statusCode == 0 ? "" : "MpesaTZ"},
                          {"amount", amountText.toDouble()},
                          {"created_date", o.createdDate},
                          {"confirmation_code", o.confirmationCode},
                          {"order_tracking_id", tracking},
                          {"payment_status_description", descriptions[o.statusCode]},
                          {"description", QJsonValue::Null},
                          {"message", "Request processed successfully"},
                          {"payment_account", o.statusCode == 0 ? "" : "2557xxx12345"},
                          {"call_back_url", o.callbackUrl + QStringLiteral("?OrderTrackingId=%1&OrderMerchantReference=%2")
                                                                .arg(tracking, o.merchantReference)},
                          {"status_code", o.statusCode},
                          {"merchant_reference", o.merchantReference},
                          {"payment_status_code", ""},
                          {"currency", o.currency},
                          {"error", QJsonObject{{"error_type", QJsonValue::Null}, {"code", QJsonValue::Null},
                                                {"message", QJsonValue::Null}, {"call_back_url", QJsonValue::Null}}},
                          {"status", "200"}};
        // A pending order is answered 200, with status "500" inside the body and an error naming
        // the missing payment details.
        if (o.statusCode == 0) {
            reply.insert("error", QJsonObject{{"error_type", "api_error"}, {"code", "payment_details_not_found"},
                                              {"message", "Pending Payment"}, {"call_back_url", o.callbackUrl}});
            reply.insert("status", "500");
        }
        return jsonReply(200, reply);
    }

    // Wraps content in a small styled HTML page; only the title is escaped here.
    HttpResponse page(const QString& title, const QString& content) {
        HttpResponse response;
        response.status = 200;
        response.setHeader("Content-Type", "text/html; charset=utf-8");
        response.body = QStringLiteral(
                            "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                            "<style>body{font-family:sans-serif;max-width:480px;margin:40px auto;color:#222}"
                            "button{font-size:18px;padding:12px 24px;margin:8px 8px 0 0;border:0;border-radius:8px;color:#fff}"
                            ".pay{background:#2e7d32}.fail{background:#c62828}</style></head><body>%2</body></html>")
                            .arg(htmlEscaped(title), content)
                            .toUtf8();
        return response;
    }

    // The amount and kBase are built from numbers and a constant, so only the order's texts and
    // the tracking id are escaped.
    HttpResponse payPage(const HttpRequest& r) {
        const QString tracking = r.queryValue(QStringLiteral("OrderTrackingId"));
        const auto it = m_orders.constFind(tracking);
        if (it == m_orders.constEnd()) return page(QStringLiteral("Unknown payment"), QStringLiteral("<h1>Unknown payment</h1>"));
        const Order& o = *it;
        const QString amount = QStringLiteral("%1.%2").arg(o.amountCents / 100).arg(o.amountCents % 100, 2, 10, QLatin1Char('0'));
        return page(QStringLiteral("Pay"),
                    QStringLiteral("<h1>Payment (test gateway)</h1><p>%1</p><p><b>%2 %3</b></p>"
                                   "<form method=\"post\" action=\"%4/pay\">"
                                   "<input type=\"hidden\" name=\"OrderTrackingId\" value=\"%5\">"
                                   "<button class=\"pay\" name=\"outcome\" value=\"paid\">Pay</button>"
                                   "<button class=\"fail\" name=\"outcome\" value=\"failed\">Fail</button></form>")
                        .arg(htmlEscaped(o.description), htmlEscaped(o.currency), amount, kBase, htmlEscaped(tracking)));
    }

    HttpResponse pay(const HttpRequest& r) {
        // The form arrives url-encoded in the body and is split with the same decoder as query
        // strings; if a key repeats, its last value wins.
        const QList<QPair<QString, QString>> form = parseQueryString(r.body);
        QString tracking, outcome;
        for (const auto& [k, v] : form) {
            if (k == QLatin1String("OrderTrackingId")) tracking = v;
            if (k == QLatin1String("outcome")) outcome = v;
        }
        auto it = m_orders.find(tracking);
        if (it == m_orders.end()) return page(QStringLiteral("Unknown payment"), QStringLiteral("<h1>Unknown payment</h1>"));
        // Any outcome other than "paid", a missing one included, marks the order failed.
        const bool paid = outcome == QLatin1String("paid");
        it->statusCode = paid ? 1 : 2;
        // 5 random bytes give a 10-character upper-case hex code. Paying the same order again
        // replaces the code and the status.
        if (paid) it->confirmationCode = QString::fromLatin1(randomBytes(5).toHex().toUpper());
        // Sent after the status change, so a client that checks the status on notification sees
        // the new outcome.
        notify(tracking, *it);
        return page(paid ? QStringLiteral("Paid") : QStringLiteral("Failed"),
                    paid ? QStringLiteral("<h1>Payment received</h1><p>Return to the application and check the status.</p>")
                         : QStringLiteral("<h1>Payment failed</h1><p>Return to the application.</p>"));
    }

    HttpResponse control(const HttpRequest& r) {
        // A body that is not a JSON object reads as empty, so a scenario post then changes nothing
        // and an order post is refused as an unknown status.
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (r.path == QLatin1String("/__control/requests") && r.method == "GET")
            return HttpResponse::json(200, QJsonDocument(m_requests).toJson(QJsonDocument::Compact));
        if (r.path == QLatin1String("/__control/reset") && r.method == "POST") {
            reset();
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
        if (r.path == QLatin1String("/__control/scenario") && r.method == "POST") {
            // Only the keys present are changed; an empty string for a switch puts that endpoint
            // back to normal behaviour.
            if (body.contains("token")) m_tokenSwitch = body.value("token").toString();
            if (body.contains("submit")) m_submitSwitch = body.value("submit").toString();
            if (body.contains("status")) m_statusSwitch = body.value("status").toString();
            // Given in whole currency units and stored as cents, as submit() compares them, so 100
            // becomes 10000.
            if (body.contains("amount_limit")) m_amountLimitCents = qint64(std::llround(body.value("amount_limit").toDouble() * 100));
            if (body.contains("token_lifetime_seconds")) m_tokenLifetime = body.value("token_lifetime_seconds").toInt();
            if (body.contains("no_answer_ms")) m_noAnswerMs = body.value("no_answer_ms").toInt();
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
        if (r.path.startsWith(QLatin1String("/__control/orders/")) && r.method == "POST") {
            // "/__control/orders/" is 18 characters long, so the rest of the path is the tracking
            // id.
            auto it = m_orders.find(r.path.mid(18));
            if (it == m_orders.end()) return jsonReply(404, QJsonObject{{"message", "no such order"}});
            const QString status = body.value("status").toString();
            static const QStringList names{"pending", "completed", "failed", "reversed"};
            const qsizetype code = names.indexOf(status);
            if (code < 0) return jsonReply(400, QJsonObject{{"message", "unknown status"}});
            it->statusCode = int(code);
            // Completing an order keeps any code set earlier; the other statuses leave the code as
            // it is.
            if (code == 1 && it->confirmationCode.isEmpty())
                it->confirmationCode = QString::fromLatin1(randomBytes(5).toHex().toUpper());
            return jsonReply(200, QJsonObject{{"ok", true}});
        }
        return jsonReply(404, QJsonObject{{"message", "Not Found"}});
    }

    PesapalMerchant m_merchant;
    QByteArray m_controlToken;
    // A child of this object, deleted with it.
    HttpServer* m_server = nullptr;
    // Created on first notification, and null until then.
    QNetworkAccessManager* m_network = nullptr;
    QHash<QString, Order> m_orders;
    QHash<QString, Token> m_tokens;
    QJsonArray m_ipns;
    // The log of API calls returned by /__control/requests and cleared by reset().
    QJsonArray m_requests;
    // Failure switches for the token, submit and status endpoints; the values each one recognises
    // are compared in those handlers.
    QString m_tokenSwitch, m_submitSwitch, m_statusSwitch;
    qint64 m_amountLimitCents = 0;
    int m_tokenLifetime = 300;
    int m_noAnswerMs = 35000;
};

PesapalStandIn::PesapalStandIn(PesapalMerchant merchant) : m_merchant(std::move(merchant)) {}

// With no thread, start() never ran and there is nothing to stop. The worker and its children
// (server, network manager) belong to that thread, so they are deleted there through a blocking
// call before the thread's loop is ended and joined.
PesapalStandIn::~PesapalStandIn() {
    if (!m_thread) return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

// The thread runs before the worker moves to it, and listen runs on it through a blocking call.
// This makes capturing `listening` by reference sound and sets m_port before start returns. With
// port 0 the server picks a free port, and m_port holds that port.
bool PesapalStandIn::start(quint16 port, QString* error) {
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("pesapal-stand-in"));
    m_thread->start();
    m_controlToken = QString::fromLatin1(base64Url(randomBytes(32)));
    m_worker = new Worker(m_merchant, m_controlToken.toLatin1());
    m_worker->moveToThread(m_thread.get());
    bool listening = false;
    QMetaObject::invokeMethod(
        m_worker, [this, port, &listening] {
            listening = m_worker->listen(port);
            m_port = m_worker->port();
        },
        Qt::BlockingQueuedConnection);
    // m_thread is already set even on failure, so the destructor still deletes the worker and
    // stops the thread.
    if (!listening) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1 for the payment stand-in").arg(port);
        return false;
    }
    return true;
}

// Uses the port actually bound in start(), followed by the gateway prefix.
QString PesapalStandIn::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(kBase); }

} // namespace backend
