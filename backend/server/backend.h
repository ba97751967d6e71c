#pragma once
// The whole stand-in backend: one HTTP server on 127.0.0.1 whose routes are
// the services (`/auth/v1`, `/rest/v1`), behind the API-key check. Further
// services are further routes.

#include "server/auth_service.h"
#include "server/functions_service.h"
#include "server/http_server.h"
#include "server/pesapal_standin.h"
#include "server/pg.h"
#include "server/realtime_service.h"
#include "server/rest_service.h"
#include "server/settings.h"
#include "server/storage_service.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace backend {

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
    // The payment stand-in's base address, when it runs.
    QString pesapalUrl() const;

private:
    bool startPayments(QString* error);

    Settings m_settings;
    PgConnection m_db;
    HttpServer m_http;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<RestService> m_rest;
    std::unique_ptr<QTemporaryDir> m_storageTemp; // when no storage folder was given
    std::unique_ptr<StorageService> m_storage;
    std::unique_ptr<RealtimeService> m_realtime;
    std::unique_ptr<PesapalStandIn> m_pesapal;
    std::unique_ptr<FunctionsService> m_functions;
};

} // namespace backend
