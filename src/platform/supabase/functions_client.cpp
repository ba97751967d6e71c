/*
 * Calls a named server function with a POST and turns the answer into JSON or an exception. invoke
 * only forwards to a free coroutine. The coroutine checks the name, gets a bearer from the auth
 * client, builds the request through the client, sends it and reads the status and body.
 */
#include "platform/supabase/functions_client.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/transport.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace supa {

namespace {

// Parameters are taken by value so the coroutine holds its own copies while it is suspended,
// rather than references into the caller's frame.
QCoro::Task<QJsonValue> invokeFunction(SupabaseClient* client, QString name, QJsonObject body) {
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // The name becomes a path segment, so anything besides letters, digits, '-' and '_', such as /
    // or ?, is rejected before any request is made.
    if (!segment.match(name).hasMatch())
        throw FunctionException(QStringLiteral("Invalid function name: ") + name, 400);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QString bearer = co_await client->auth().bearerForRequest();
    QNetworkRequest request = client->makeRequest(QStringLiteral("/functions/v1/") + name, QByteArray(), bearer);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    const detail::HttpReply reply = co_await client->send(request, QByteArrayLiteral("POST"), payload);
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (reply.status >= 200 && reply.status < 300) {
        // A 2xx body that is neither an object nor an array, including an empty one, gives null.
        QJsonValue value = document.isObject() ? QJsonValue(document.object())
                           : document.isArray() ? QJsonValue(document.array())
                                                : QJsonValue(QJsonValue::Null);
        co_return value;
    }
    // A body that is not an object reads as an empty object here, so the message falls through to
    // the generated text, e.g. "Function foo failed with HTTP status 502".
    const QJsonObject error = document.object();
    QString message = error.value(QStringLiteral("message")).toString();
    if (message.isEmpty()) message = error.value(QStringLiteral("error")).toString();
    if (message.isEmpty()) message = QStringLiteral("Function %1 failed with HTTP status %2").arg(name).arg(reply.status);
    throw FunctionException(message, reply.status);
}

} // namespace

QCoro::Task<QJsonValue> FunctionsClient::invoke(const QString& name, const QJsonObject& body) const {
    return invokeFunction(m_client, name, body);
}

} // namespace supa
