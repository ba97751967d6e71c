#pragma once
// The holder of the one backend client of the run. initialize() opens the
// client library's process-wide instance with the flavour's backend address
// and key; `client` is that same object, so code that reaches the library's
// instance directly shares the session.

#include "platform/supabase/supabase_client.h"

#include <QCoroTask>

#include <stdexcept>

// Raised when `client` is read before it was assigned, or assigned twice.
class LateInitializationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SupabaseManager {
public:
    static SupabaseManager& instance();

    // Reads the installed flavour (throws its "has not been initialized"
    // error without one), requires the backend URL and key settings, opens
    // the client (PKCE flow, session persisted in the credential store and
    // restored, automatic refresh) and assigns `client`. A second call fails
    // with LateInitializationError and keeps the first client.
    QCoro::Task<void> initialize();

    // The backend client; LateInitializationError before initialize().
    supa::SupabaseClient& client() const;
    bool hasClient() const { return m_client != nullptr; }

    // Tests: open the client against a given backend, and start afresh.
    QCoro::Task<void> initializeForTests(QString url, QString anonKey);
    static void resetForTests();

private:
    SupabaseManager() = default;
    QCoro::Task<void> open(supa::ClientOptions options);

    supa::SupabaseClient* m_client = nullptr;
};
