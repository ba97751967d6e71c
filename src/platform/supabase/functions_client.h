#pragma once
// Server functions of the backend: `POST /functions/v1/<name>` with the
// project key, the user's bearer (the anonymous key when signed out) and a
// JSON body.
//
//   QJsonValue answer = co_await client->functions().invoke("confirm-order-payment", body);
//
// A 2xx answer gives its JSON body (null when empty or not JSON); any other
// answer raises FunctionException with the status and the body's message.

#include "platform/supabase/errors.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace supa {

class SupabaseClient;

class FunctionException : public SupabaseException {
public:
    FunctionException(const QString& message, int status) : SupabaseException(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

class FunctionsClient {
public:
    explicit FunctionsClient(SupabaseClient* client) : m_client(client) {}

    // `name` is one path segment of letters, digits, '-' and '_'.
    QCoro::Task<QJsonValue> invoke(const QString& name, const QJsonObject& body = {}) const;

private:
    SupabaseClient* m_client;
};

} // namespace supa
