#pragma once
// The backend client: auth, REST queries and remote procedures of one
// project. One process-wide instance is opened with initialize(); tests may
// also construct instances directly (several of them simulate restarts).

#include "platform/supabase/auth_client.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/functions_client.h"
#include "platform/supabase/storage_client.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/row_stream.h"

#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace supa {

namespace detail {
class SecretStore;
class SlicedDecoder;
struct HttpReply;
}

enum class AuthFlowType { Pkce, Implicit };

struct ClientOptions {
    QString url;        // e.g. https://<ref>.supabase.co
    QString anonKey;
    bool persistSession = true;
    bool autoRefreshToken = true;
    AuthFlowType flowType = AuthFlowType::Pkce;
    // Service name of the entries in the credential store; empty means the
    // application name.
    QString keychainService;
    // Key of the stored session; empty means "sb-<first host label>-auth-token".
    QString storageKey;
    // Makes the network access manager; by default a plain one.
    std::function<QNetworkAccessManager*(QObject* parent)> networkAccessManagerFactory;
    std::chrono::milliseconds requestTimeout{30000};
};

class SupabaseClient : public QObject {
    Q_OBJECT
public:
    explicit SupabaseClient(ClientOptions options, QObject* parent = nullptr);
    ~SupabaseClient() override;

    // Opens the process-wide instance and restores the stored session before
    // returning. A second call throws SupabaseException.
    static QCoro::Task<SupabaseClient*> initialize(ClientOptions options);
    // The process-wide instance; throws SupabaseException before initialize().
    static SupabaseClient& instance();
    static bool isInitialized();
    // Drops the process-wide instance so that a test can initialise again.
    static void resetInstanceForTests();

    AuthClient& auth() { return *m_auth; }

    // A query on a table or view.
    Query from(const QString& table);
    // A remote procedure call with named arguments (POST); filters, order
    // and single() apply to a procedure that returns rows.
    Query rpc(const QString& function, const QJsonObject& args = {});

    // File storage: storage().from(bucket).upload(...), getPublicUrl(...).
    StorageClient storage() { return StorageClient(this); }

    // Server functions: functions().invoke(name, body).
    FunctionsClient functions() { return FunctionsClient(this); }

    // Realtime: the client's one websocket and its channels.
    RealtimeClient& realtime();
    // A new channel on topic "realtime:<name>" (RealtimeClient::channel).
    std::shared_ptr<RealtimeChannel> channel(const QString& name) { return realtime().channel(name); }

    const ClientOptions& options() const { return m_options; }
    QString storageKey() const;

    // --- used by the query and auth parts ---
    QNetworkRequest makeRequest(const QString& path, const QByteArray& encodedQuery, const QString& bearer) const;
    QCoro::Task<detail::HttpReply> send(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> body,
                                        detail::SlicedDecoder* decoder = nullptr);
    // Sends a REST request with the current bearer; an expired token is
    // refreshed and the request retried once. Error answers are returned.
    // A success answer's body goes to `decoder` when there is one
    // (detail::send).
    QCoro::Task<detail::HttpReply> sendRest(RestRequest request, detail::SlicedDecoder* decoder = nullptr);
    QNetworkAccessManager* networkAccessManager() const { return m_nam; }

private:
    ClientOptions m_options;
    QUrl m_baseUrl;
    QNetworkAccessManager* m_nam;
    detail::SecretStore* m_store;
    std::unique_ptr<AuthClient> m_auth;
    RealtimeClient* m_realtime = nullptr;
};

} // namespace supa
