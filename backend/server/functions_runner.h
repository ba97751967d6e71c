#pragma once
// Server functions (`/functions/v1/<name>`): the TypeScript modules of
// backend/functions, run as the hosted runtime runs them, by Deno in a child
// process that listens on 127.0.0.1 and answers only requests carrying a
// token this server gave it. Requests are relayed asynchronously from a
// thread of their own, so a function waiting for the payment gateway never
// holds a request worker or the event loop.
//
// The child gets only what a function may use: the backend's address and
// keys, the merchant's settings (its secrets), network access to this machine
// and the gateway's host, read access to the functions' folder, no remote
// imports and no other permission.

#include "server/http_server.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QThread;

namespace backend {

struct PaymentMerchant {
    QString baseUrl;          // e.g. https://cybqa.pesapal.com/pesapalv3
    QString consumerKey;
    QString consumerSecret;
    QString ipnId;
};

class FunctionsRunner {
public:
    struct Options {
        QString deno;          // the deno executable
        QString functionsDir;  // one folder per function with its index.ts
        QString hostScript;    // functions_host.ts
        QString backendUrl;    // what the functions call for auth and REST
        QByteArray anonKey;
        QByteArray serviceKey;
        PaymentMerchant merchant;
    };

    FunctionsRunner();
    ~FunctionsRunner();

    // Starts Deno with the functions and waits until it listens.
    bool start(const Options& options, QString* error);
    // The route's handler: relays the request and answers from the relay's thread.
    HttpServer::Handler handler();
    // The functions found in the folder.
    const QStringList& names() const { return m_names; }

    // The longest a function may take before it is answered with 504.
    static constexpr int kFunctionTimeoutMs = 60000;

private:
    class Relay;
    QProcess m_process;
    QTemporaryDir m_home;
    QStringList m_names;
    std::unique_ptr<QThread> m_thread;
    Relay* m_relay = nullptr;
};

} // namespace backend
