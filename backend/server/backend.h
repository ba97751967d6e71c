#pragma once
// The whole stand-in backend: one HTTP server on 127.0.0.1 whose routes are
// the services (`/auth/v1`, `/rest/v1`, `/storage/v1`, `/realtime/v1`,
// `/functions/v1`), behind the API-key check. The server runs one event loop
// per core; each serves REST requests itself, on database connections of its
// own, without blocking. Storage requests go to a small pool of worker
// threads, and auth requests (whose password hashing is slow on purpose) to
// a pool of their own; realtime's database work runs on a thread of its own.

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

#include <deque>
#include <memory>
#include <mutex>

namespace backend {

// What one worker thread serves with: its connection and the services on it.
struct Worker {
    Worker(const Settings& settings, const QString& issuer, const QString& storageDir)
        : db(settings.databaseConninfo), auth(db, settings, issuer), storage(db, settings, storageDir) {}
    PgConnection db;
    AuthService auth;
    StorageService storage;
};

// The REST side of one event loop: database connections of its own, each
// serving one request at a time on the loop's thread, and the requests
// waiting for one.
class RestLoop : public QObject {
public:
    RestLoop(const Settings& settings, SharedSchema& schema, int connections);
    ~RestLoop() override;
    void serve(HttpRequest request, std::shared_ptr<PgCancelToken> cancel, HttpServer::Responder reply);

private:
    struct Slot {
        Slot(const Settings& settings, SharedSchema& schema) : db(settings.databaseConninfo), rest(db, settings, schema) {}
        PgLoopConnection db;
        RestService rest;
        bool busy = false;
    };
    struct Waiting {
        HttpRequest request;
        std::shared_ptr<PgCancelToken> cancel;
        HttpServer::Responder reply;
    };
    QCoro::Task<> run(Slot& slot, Waiting first);

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::deque<Waiting> m_waiting;
    bool m_closing = false;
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
    std::unique_ptr<WorkerPool<Worker>> m_storagePool;
    std::unique_ptr<WorkerPool<Worker>> m_authPool;
    std::unique_ptr<RealtimeService> m_realtime;
    std::unique_ptr<PesapalStandIn> m_pesapal;
    PaymentMerchant m_merchant;
    FunctionsRunner m_functions;
};

} // namespace backend
