/*
 * Sends plain HTTP requests to the shared LocalBackend instance and keeps the status, raw body and
 * every response header in an HttpReply. httpCall joins the backend's base URL with a path that is
 * already encoded, adds the anon key unless told not to, applies the caller's headers last, and
 * waits at most 20 seconds. bearer() adds an Authorization header to a list of extra headers.
 * Tests then read the reply as JSON, look up headers by name regardless of case, or pull out the
 * error code.
 */
#pragma once
// Plain HTTP calls against the local backend, waited for on a local event
// loop, for tests that check the wire itself.

#include "backend/fixture/local_backend.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <initializer_list>
#include <utility>

namespace testing_support {

struct HttpReply {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Object and array bodies come back as they are. A scalar body such as 42 or "x" is parsed by
    // wrapping it in brackets and taking the first element. An empty or unparsable body gives a
    // null QJsonValue.
    QJsonValue json() const {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (doc.isObject())
            return doc.object();
        if (doc.isArray())
            return doc.array();
        // Scalars: parse through an array.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]");
        return wrapped.isArray() && !wrapped.array().isEmpty() ? wrapped.array().first() : QJsonValue();
    }
    // Case-insensitive lookup that returns the first matching header, or an empty array when there
    // is none.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    // Reads "code" as a string, so the older numeric code shape gives an empty string here. Those
    // checks use toInt() instead.
    QString code() const { return json().toObject().value("code").toString(); }
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// `path` is appended to the backend URL as is (already percent-encoded).
inline HttpReply httpCall(const QByteArray& method, const QString& path, const QByteArray& body = {},
                          const Headers& headers = {}, bool withApiKey = true) {
    // One manager is created on first use and kept for the whole process, shared by every call.
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    QNetworkRequest request(QUrl::fromEncoded((LocalBackend::instance().url() + path).toUtf8()));
    if (withApiKey)
        request.setRawHeader("apikey", LocalBackend::instance().anonKey().toUtf8());
    // Content-Type is set only when there is a body, so GET, HEAD and empty POSTs send none.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Caller headers are applied after apikey, so a caller's own apikey or Accept replaces the
    // default.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // HEAD goes through head(). Every other verb, including PUT and POST, goes through
    // sendCustomRequest with the given body.
    QNetworkReply* reply = method == "HEAD" ? manager->head(request) : manager->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    // The reply is freed through the event loop rather than on the spot.
    reply->deleteLater();
    return out;
}

// Appends the Authorization bearer header to the extra headers and returns the whole list for
// httpCall.
inline Headers bearer(const QString& token, Headers more = {}) {
    more.append({"Authorization", "Bearer " + token.toUtf8()});
    return more;
}

} // namespace testing_support
