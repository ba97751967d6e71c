#pragma once
// The payment stand-in of the local backend, seen from tests: its test
// controls (with the token the stand-in requires), its recorded requests, the
// application's settings and the server's throwaway merchant.

#include "backend/fixture/local_backend.h"
#include "core/services/payments/pesapal_service.h"
#include "support/run_task.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

namespace pesapal_testing {

inline testing_support::LocalBackend& backend() { return testing_support::LocalBackend::instance(); }

// The stand-in's root, e.g. http://127.0.0.1:<port>.
inline QString standInRoot() { return backend().pesapalUrl().section(QLatin1Char('/'), 0, 2); }

inline QByteArray call(const QByteArray& verb, const QString& path, const QJsonObject& body = {}) {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(standInRoot() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (path.startsWith("/__control"))
        request.setRawHeader("Authorization", "Bearer " + backend().pesapalControlToken().toUtf8());
    request.setTransferTimeout(60000);
    QNetworkReply* reply = verb == "POST" ? nam.post(request, QJsonDocument(body).toJson()) : nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

inline void resetStandIn() { call("POST", "/__control/reset"); }
inline void scenario(const QJsonObject& switches) { call("POST", "/__control/scenario", switches); }
inline void setPaymentStatus(const QString& trackingId, const QString& status) {
    call("POST", "/__control/orders/" + trackingId, QJsonObject{{"status", status}});
}
// Every API request the stand-in received since its last reset.
inline QJsonArray recordedRequests() { return QJsonDocument::fromJson(call("GET", "/__control/requests")).array(); }

inline QString header(const QJsonObject& request, const QString& name) {
    for (const QJsonValue& h : request.value("headers").toArray())
        if (h.toArray().at(0).toString() == name) return h.toArray().at(1).toString();
    return {};
}

// The application's payment settings.
inline PesapalSettings appSettings() {
    QSettings ini(backend().pesapalSettingsFile(), QSettings::IniFormat);
    PesapalSettings s;
    s.baseUrl = ini.value("pesapal/base_url").toString();
    s.callbackUrl = ini.value("pesapal/callback_url").toString();
    s.fallbackBillingEmail = ini.value("pesapal/fallback_billing_email").toString();
    return s;
}

// The server's merchant: key, secret and IPN id.
inline QStringList merchantSecrets() {
    QSettings ini(backend().merchantSettingsFile(), QSettings::IniFormat);
    return {ini.value("pesapal/consumer_key").toString(), ini.value("pesapal/consumer_secret").toString(),
            ini.value("pesapal/ipn_id").toString()};
}

// The texts that must never be printed: the merchant's key, secret and IPN
// id, and every bearer token the stand-in saw.
inline QStringList secrets() {
    QStringList out = merchantSecrets();
    for (const QJsonValue& r : recordedRequests()) {
        const QString auth = header(r.toObject(), "authorization");
        if (auth.startsWith("Bearer ")) out << auth.mid(7);
    }
    out.removeDuplicates();
    return out;
}

// A payment the gateway holds for `orderId` of `amount` (e.g. "100.00"),
// submitted straight to the stand-in as the merchant: what no member can do.
inline QString submitAsMerchant(const QString& orderId, const QByteArray& amount) {
    const QStringList m = merchantSecrets();
    const auto post = [](const QString& path, const QByteArray& body, const QByteArray& bearer) {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(backend().pesapalUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer);
        QNetworkReply* reply = nam.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return answer;
    };
    const QByteArray token =
        post("/api/Auth/RequestToken", QJsonDocument(QJsonObject{{"consumer_key", m[0]}, {"consumer_secret", m[1]}}).toJson(), {})
            .value("token").toString().toUtf8();
    const QByteArray body = R"({"id":")" + orderId.toUtf8() + R"(","currency":"TZS","amount":)" + amount +
                            R"(,"description":"d","callback_url":"http://127.0.0.1/done","notification_id":")" +
                            m[2].toUtf8() + R"(","billing_address":{"email_address":"a@example.org"}})";
    return post("/api/Transactions/SubmitOrderRequest", body, token).value("order_tracking_id").toString();
}

// The API requests of one path (e.g. "/api/Transactions/SubmitOrderRequest").
inline QList<QJsonObject> requestsTo(const QString& apiPath) {
    QList<QJsonObject> out;
    for (const QJsonValue& r : recordedRequests())
        if (r.toObject()["path"].toString().endsWith(apiPath)) out << r.toObject();
    return out;
}

} // namespace pesapal_testing
