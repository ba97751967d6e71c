#pragma once
// Errors raised by the backend client. Every error derives from
// SupabaseException; its what() text never contains a token, key or password.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace supa {

class SupabaseException : public std::runtime_error {
public:
    explicit SupabaseException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The request never got an HTTP answer (no connection, timeout, TLS failure).
class NetworkException : public SupabaseException {
public:
    using SupabaseException::SupabaseException;
};

// An error answer of the auth service (or of the gateway in front of it).
class AuthException : public SupabaseException {
public:
    AuthException(const QString& message, int status, const QString& code = {})
        : SupabaseException(message), m_status(status), m_code(code) {}

    int status() const { return m_status; }
    // The service's error code, e.g. "invalid_credentials"; empty when none.
    const QString& code() const { return m_code; }
    // 5xx and the gateway's 520-530 are transient: never a reason to drop a session.
    bool isRetryable() const { return (m_status >= 500 && m_status <= 504) || (m_status >= 520 && m_status <= 530); }

private:
    int m_status;
    QString m_code;
};

// An error answer of the REST endpoint, with the fields of its JSON body.
class PostgrestException : public SupabaseException {
public:
    PostgrestException(const QString& message, const QString& code, const QString& details,
                       const QString& hint, int status)
        : SupabaseException(message), m_code(code), m_details(details), m_hint(hint), m_status(status) {}

    const QString& code() const { return m_code; }
    const QString& details() const { return m_details; }
    const QString& hint() const { return m_hint; }
    int status() const { return m_status; }

private:
    QString m_code;
    QString m_details;
    QString m_hint;
    int m_status;
};

namespace detail {
// Builds the error of an auth answer from any of the service's body shapes
// (versioned, legacy, OAuth-style, gateway). `errorCodeHeader` is the
// x-sb-error-code header when present.
AuthException parseAuthError(int status, const QByteArray& body, const QByteArray& errorCodeHeader = {});
// Builds the error of a REST answer from its body; a body that is not the
// usual JSON object still gives an error carrying the status.
PostgrestException parsePostgrestError(int status, const QByteArray& body);
} // namespace detail

} // namespace supa
