/*
 * Holds the single process-wide backend client and builds and sends its REST requests. initialize
 * creates the client, registers it for instance(), and then restores the stored session. Every
 * REST call goes through sendRest. sendRest asks the auth client for a bearer, builds the request
 * with makeRequest and sends it with send. If the answer says the token expired, it retries once
 * after a refresh.
 */
#include "platform/supabase/supabase_client.h"

#include "platform/supabase/session_store.h"
#include "platform/supabase/transport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace supa {

namespace {
SupabaseClient* g_instance = nullptr;
// This flag is set while initialize runs, so a second initialize during that window is refused
// too.
bool g_initializing = false;

bool isExpiredJwtAnswer(const detail::HttpReply& reply) {
    // Only a 401 is examined. The code must be one of the two listed, and the message must contain
    // "JWT expired".
    if (reply.status != 401) return false;
    const PostgrestException error = detail::parsePostgrestError(reply.status, reply.body);
    return (error.code() == QLatin1String("PGRST301") || error.code() == QLatin1String("PGRST303")) &&
           error.message().contains(QLatin1String("JWT expired"));
}
} // namespace

SupabaseClient::SupabaseClient(ClientOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    QString url = m_options.url.trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    m_baseUrl = QUrl(url);
    if (!m_baseUrl.isValid() || m_baseUrl.scheme().isEmpty() || m_baseUrl.host().isEmpty())
        throw SupabaseException(QStringLiteral("Invalid backend URL"));
    if (m_options.anonKey.isEmpty()) throw SupabaseException(QStringLiteral("The backend key is missing"));
    // An empty service name falls back to the application name.
    if (m_options.keychainService.isEmpty()) m_options.keychainService = QCoreApplication::applicationName();
    m_nam = m_options.networkAccessManagerFactory ? m_options.networkAccessManagerFactory(this)
                                                  : new QNetworkAccessManager(this);
    // A manager from the factory that has no parent is adopted, so it is deleted along with the
    // client.
    if (!m_nam->parent()) m_nam->setParent(this);
    m_store = new detail::SecretStore(m_options.keychainService, this);
    // The store is created before the auth client, which receives it.
    m_auth = std::make_unique<AuthClient>(this, m_store);
}

SupabaseClient::~SupabaseClient() {
    // The global is cleared only when it points to this client, so deleting any other client
    // leaves the registered one in place.
    if (g_instance == this) g_instance = nullptr;
}

QCoro::Task<SupabaseClient*> SupabaseClient::initialize(ClientOptions options) {
    if (g_instance || g_initializing) throw SupabaseException(QStringLiteral("The backend client is already initialized"));
    g_initializing = true;
    SupabaseClient* client = nullptr;
    try {
        client = new SupabaseClient(std::move(options));
    } catch (...) {
        g_initializing = false;
        throw;
    }
    // The client is registered before the session is restored, so code that runs during
    // restoreSession can reach instance().
    g_instance = client;
    g_initializing = false;
    co_await client->auth().restoreSession();
    co_return client;
}

SupabaseClient& SupabaseClient::instance() {
    if (!g_instance) throw SupabaseException(QStringLiteral("The backend client is not initialized"));
    return *g_instance;
}

bool SupabaseClient::isInitialized() { return g_instance != nullptr; }

void SupabaseClient::resetInstanceForTests() {
    delete g_instance;
    g_instance = nullptr;
    g_initializing = false;
}

QString SupabaseClient::storageKey() const {
    if (!m_options.storageKey.isEmpty()) return m_options.storageKey;
    // Example: host "abcd.example.co" gives "sb-abcd-auth-token".
    return QStringLiteral("sb-%1-auth-token").arg(m_baseUrl.host().section(QLatin1Char('.'), 0, 0));
}

RealtimeClient& SupabaseClient::realtime() {
    // The realtime client is created on first use.
    if (!m_realtime) m_realtime = new RealtimeClient(this);
    return *m_realtime;
}

Query SupabaseClient::from(const QString& table) { return Query(this, QStringLiteral("/rest/v1/") + table); }

Query SupabaseClient::rpc(const QString& function, const QJsonObject& args) {
    return Query::rpcCall(this, QStringLiteral("/rest/v1/rpc/") + function, args);
}

QNetworkRequest SupabaseClient::makeRequest(const QString& path, const QByteArray& encodedQuery,
                                            const QString& bearer) const {
    QUrl url = m_baseUrl;
    // The path is appended to any path the base URL already has.
    url.setPath(m_baseUrl.path() + path);
    // In StrictMode the query is taken as already encoded, and invalid characters leave the URL
    // invalid instead of being encoded.
    if (!encodedQuery.isEmpty()) url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setRawHeader("apikey", m_options.anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    return request;
}

QCoro::Task<detail::HttpReply> SupabaseClient::send(QNetworkRequest request, QByteArray verb,
                                                    std::optional<QByteArray> body, detail::SlicedDecoder* decoder) {
    co_return co_await detail::send(m_nam, std::move(request), std::move(verb), std::move(body),
                                    m_options.requestTimeout, decoder);
}

QCoro::Task<detail::HttpReply> SupabaseClient::sendRest(RestRequest rest, detail::SlicedDecoder* decoder) {
    // The query is encoded once; each attempt rebuilds the request with its own bearer.
    const QByteArray query = rest.encodedQuery();
    for (int attempt = 0;; ++attempt) {
        const QString bearer = co_await m_auth->bearerForRequest();
        QNetworkRequest request = makeRequest(rest.path, query, bearer);
        request.setRawHeader("Accept", rest.accept);
        // A Content-Type is set only when there is a body.
        if (rest.body) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!rest.prefer.isEmpty()) request.setRawHeader("Prefer", rest.prefer.join(QLatin1Char(',')).toUtf8());
        detail::HttpReply reply = co_await send(request, rest.verb, rest.body, decoder);
        // There is at most one retry, and only when a session exists to refresh.
        if (attempt == 0 && isExpiredJwtAnswer(reply) && m_auth->currentSession()) {
            try {
                co_await m_auth->refreshSession();
                continue;
            } catch (const SupabaseException&) {
                // The refresh failed: the caller gets the original answer.
            }
        }
        // Error statuses are returned, not thrown; the caller reads them from the reply.
        co_return reply;
    }
}

} // namespace supa
