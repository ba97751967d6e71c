#pragma once
// The whole stand-in backend: one HTTP server on 127.0.0.1 whose routes are
// the services (`/auth/v1`, `/rest/v1`, `/storage/v1`, `/realtime/v1`,
// `/functions/v1`),
// behind the API-key check. The event loop only moves bytes and checks
// request heads; requests are served by a pool of worker threads, each with
// its own database connection (sign-ups and sign-ins, whose password hashing
// is slow on purpose, by a small pool of their own), and realtime's database
// work runs on a thread of its own.

#include "server/auth_service.h"
#include "server/functions_runner.h"
#include "server/http_server.h"
#include "server/pesapal_standin.h"
#include "server/pg.h"
#include "server/realtime_service.h"
#include "server/rest_service.h"
#include "server/schema_cache.h"
#include "server/settings.h"
#include "server/storage_service.h"
#include "server/worker_pool.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace backend {

// What one worker thread serves with: its connection and the services on it.
struct Worker {
    Worker(const Settings& settings, SharedSchema& schema, const QString& issuer, const QString& storageDir)
        : db(settings.databaseConninfo), rest(db, settings, schema), auth(db, settings, issuer),
          storage(db, settings, storageDir) {}
    PgConnection db;
    RestService rest;
    AuthService auth;
    StorageService storage;
};

// Sign-ups and sign-ins per client address: a bucket of `limit` that fills
// again at `limit` per five minutes, as the hosted service counts them.
class SignInLimiter {
public:
    explicit SignInLimiter(int limit) : m_limit(limit) {}
    // False when the address has used its share.
    bool take(const QString& address);

private:
    struct Bucket {
        double tokens;
        qint64 at;
    };
    int m_limit;
    std::mutex m_mutex; // asked from every event loop
    QHash<QString, Bucket> m_buckets;
    QElapsedTimer m_clock;
};

class Backend : public QObject {
    Q_OBJECT
public:
    explicit Backend(Settings settings, QObject* parent = nullptr);
    ~Backend() override;

    // Connects to the database and starts listening; false with `error` set
    // when either fails.
    bool start(QString* error);
    quint16 port() const { return m_http.port(); }
    QString url() const;
    // The payment stand-in's base address and control token, when it runs.
    QString pesapalUrl() const;
    QString pesapalControlToken() const;

private:
    HttpServer::Handler onPool(WorkerPool<Worker>& pool, std::function<HttpResponse(Worker&, const HttpRequest&)> serve);
    bool startPayments(QString* error);
    bool startFunctions(QString* error);

    Settings m_settings;
    HttpServer m_http;
    SharedSchema m_schema;
    std::unique_ptr<QTemporaryDir> m_storageTemp; // when no storage folder was given
    QString m_storageDir;
    SignInLimiter m_signIns;
    std::unique_ptr<WorkerPool<Worker>> m_pool;
    std::unique_ptr<WorkerPool<Worker>> m_authPool;
    std::unique_ptr<RealtimeService> m_realtime;
    std::unique_ptr<PesapalStandIn> m_pesapal;
    PaymentMerchant m_merchant;
    FunctionsRunner m_functions;
};

} // namespace backend
