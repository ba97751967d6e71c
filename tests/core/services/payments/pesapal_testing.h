#pragma once
// The payment stand-in of the local backend, seen from tests: its test
// controls, its recorded requests and the throwaway merchant's settings.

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

// The merchant of the local backend, as the application reads it.
inline PesapalSettings merchant() {
    QSettings ini(backend().pesapalSettingsFile(), QSettings::IniFormat);
    PesapalSettings s;
    s.baseUrl = ini.value("pesapal/base_url").toString();
    s.consumerKey = ini.value("pesapal/consumer_key").toString();
    s.consumerSecret = ini.value("pesapal/consumer_secret").toString();
    s.ipnId = ini.value("pesapal/ipn_id").toString();
    s.callbackUrl = ini.value("pesapal/callback_url").toString();
    s.fallbackBillingEmail = ini.value("pesapal/fallback_billing_email").toString();
    return s;
}

// The texts that must never be printed: the merchant's key, secret and IPN
// id, and every bearer token the stand-in saw.
inline QStringList secrets() {
    const PesapalSettings m = merchant();
    QStringList out{m.consumerKey, m.consumerSecret, m.ipnId};
    for (const QJsonValue& r : recordedRequests()) {
        const QString auth = header(r.toObject(), "authorization");
        if (auth.startsWith("Bearer ")) out << auth.mid(7);
    }
    out.removeDuplicates();
    return out;
}

} // namespace pesapal_testing
