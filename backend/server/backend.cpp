#include "server/backend.h"

#include "server/gateway.h"

#include <QSettings>

namespace backend {

Backend::Backend(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_db(m_settings.databaseConninfo) {}

Backend::~Backend() = default;

QString Backend::pesapalUrl() const { return m_pesapal ? m_pesapal->baseUrl() : QString(); }

QString Backend::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

bool Backend::start(QString* error) {
    try {
        m_db.ensureOpen();
        if (m_settings.confirmEmail) {
            m_db.exec("BEGIN");
            m_db.exec("SELECT set_config('role', 'auth_admin', true)");
            m_db.exec("UPDATE auth.settings SET confirm_email = true");
            m_db.exec("COMMIT");
        }
    } catch (const PgError& e) {
        *error = QStringLiteral("cannot connect to the database: ") + QString::fromUtf8(e.message);
        return false;
    }
    if (!m_http.listen(m_settings.port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_settings.port);
        return false;
    }
    m_auth = std::make_unique<AuthService>(m_db, m_settings, url() + "/auth/v1");
    m_rest = std::make_unique<RestService>(m_db, m_settings);

    auto guarded = [this](auto handler) {
        return [this, handler](const HttpRequest& request) {
            if (auto refusal = checkApiKey(request, m_settings.jwtSecret))
                return *refusal;
            return handler(request);
        };
    };
    m_http.route("/auth/v1", m_settings.maxAuthBody,
                 guarded([this](const HttpRequest& r) { return m_auth->handle(r); }));
    m_http.route("/rest/v1", m_settings.maxRestBody,
                 guarded([this](const HttpRequest& r) { return m_rest->handle(r); }));
    // Storage checks tokens itself: public objects are served without a key.
    QString storageDir = m_settings.storageDir;
    if (storageDir.isEmpty()) {
        m_storageTemp = std::make_unique<QTemporaryDir>();
        storageDir = m_storageTemp->path();
    }
    m_storage = std::make_unique<StorageService>(m_db, m_settings, storageDir);
    m_http.route("/storage/v1", m_settings.maxUploadBody,
                 [this](const HttpRequest& r) { return m_storage->handle(r); });
    m_realtime = std::make_unique<RealtimeService>(m_db, m_settings);
    if (!m_realtime->start(error))
        return false;
    m_http.routeUpgrade(
        "/realtime/v1",
        [this](const HttpRequest& r) -> std::optional<HttpResponse> {
            if (auto refusal = checkApiKey(r, m_settings.jwtSecret))
                return refusal;
            return m_realtime->checkUpgrade(r);
        },
        [this](QTcpSocket* socket) { m_realtime->accept(socket); });
    if (!startPayments(error))
        return false;
    m_http.route("/functions/v1", m_settings.maxAuthBody,
                 guarded([this](const HttpRequest& r) { return m_functions->handle(r); }));
    m_http.setFallback([](const HttpRequest&) {
        return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
    });
    return true;
}

// The merchant's settings (never printed), the payment stand-in when asked
// for, and the server functions that talk to the gateway.
bool Backend::startPayments(QString* error) {
    PesapalMerchant merchant;
    PaymentGateway gateway;
    if (!m_settings.pesapalSettingsFile.isEmpty()) {
        QSettings file(m_settings.pesapalSettingsFile, QSettings::IniFormat);
        merchant.consumerKey = file.value("pesapal/consumer_key").toString().trimmed();
        merchant.consumerSecret = file.value("pesapal/consumer_secret").toString().trimmed();
        merchant.ipnId = file.value("pesapal/ipn_id").toString().trimmed();
        gateway.baseUrl = file.value("pesapal/base_url").toString().trimmed();
    }
    gateway.consumerKey = merchant.consumerKey;
    gateway.consumerSecret = merchant.consumerSecret;
    if (m_settings.pesapalPort >= 0) {
        m_pesapal = std::make_unique<PesapalStandIn>(merchant);
        if (!m_pesapal->start(quint16(m_settings.pesapalPort), error))
            return false;
        if (gateway.baseUrl.isEmpty())
            gateway.baseUrl = m_pesapal->baseUrl();
    }
    m_functions = std::make_unique<FunctionsService>(m_db, m_settings, gateway);
    return true;
}

} // namespace backend
