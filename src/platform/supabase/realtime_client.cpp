/*
 * Keeps one websocket shared by every channel the client hands out, and turns the socket's state
 * changes into channel rejoins, loss notices and timed reconnects. Text frames are parsed and
 * handed to each channel whose topic matches, except replies on "phoenix", which only clear the
 * outstanding heartbeat. The heartbeat timer keeps at most one ref in flight and aborts the socket
 * when the previous one is still unanswered at the next tick. Channels sit in m_channels as raw
 * pointers; each loop first copies them into QPointers, so a channel destroyed during the loop is
 * skipped. Auth changes reach the channels only when the token differs from the last one
 * announced.
 */
#include "platform/supabase/realtime_client.h"

#include "platform/supabase/supabase_client.h"

#include <QJsonDocument>
#include <QWebSocket>

namespace supa {

using namespace std::chrono_literals;

RealtimeClient::RealtimeClient(SupabaseClient* client)
    : QObject(client), m_client(client), m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)),
      m_delays({1000ms, 2000ms, 5000ms, 10000ms}) {
    m_heartbeat.setInterval(25000ms);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeClient::onHeartbeat);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeClient::open);
    connect(m_socket, &QWebSocket::stateChanged, this, &RealtimeClient::onStateChanged);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    // Seeded here so that a first auth event carrying the same token sends nothing.
    m_announcedToken = accessToken();
    connect(client->auth().onAuthStateChange(), &AuthStateStream::changed, this, &RealtimeClient::onAuthChanged);
}

RealtimeClient::~RealtimeClient() {
    // Channels outlive us only as inert objects.
    const QList<RealtimeChannel*> channels = m_channels;
    m_channels.clear();
    for (RealtimeChannel* channel : channels) channel->m_client = nullptr;
    // Disconnected before the abort so that the resulting state change cannot reach onStateChanged
    // and schedule a reconnect on an object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const QString& name) {
    // The channel's constructor is private to this friend, hence plain new; the caller's
    // shared_ptr owns it while m_channels only points at it. Name "room1" gives topic
    // "realtime:room1".
    std::shared_ptr<RealtimeChannel> channel(new RealtimeChannel(this, QStringLiteral("realtime:") + name));
    m_channels.append(channel.get());
    return channel;
}

bool RealtimeClient::isConnected() const { return m_open; }

QUrl RealtimeClient::endpointUrl() const {
    QUrl url(m_client->options().url.trimmed());
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    // The key is percent-encoded first so that its characters cannot break the query string.
    url.setQuery(QStringLiteral("apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(m_client->options().anonKey)) +
                     QStringLiteral("&vsn=1.0.0"),
                 QUrl::StrictMode);
    return url;
}

QString RealtimeClient::accessToken() const {
    if (const auto session = m_client->auth().currentSession()) return session->accessToken;
    return m_client->options().anonKey;
}

void RealtimeClient::setHeartbeatInterval(std::chrono::milliseconds interval) { m_heartbeat.setInterval(interval); }

void RealtimeClient::setReconnectDelays(QList<std::chrono::milliseconds> delays) {
    // An empty list is ignored, because backoff() needs at least one delay.
    if (!delays.isEmpty()) m_delays = std::move(delays);
}

void RealtimeClient::setPushTimeout(std::chrono::milliseconds timeout) { m_pushTimeout = timeout; }

// Attempts past the end reuse the last delay: with the defaults, attempt 0 waits 1 s, attempt 3
// and attempt 7 both wait 10 s.
std::chrono::milliseconds RealtimeClient::backoff(int attempt) const {
    return m_delays.value(std::min<int>(attempt, int(m_delays.size()) - 1));
}

// Refs are "1", "2", … from one counter shared by heartbeats and channel pushes.
QString RealtimeClient::nextRef() { return QString::number(++m_ref); }

void RealtimeClient::push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref,
                          const QString& joinRef) {
    if (!m_open) return; // joins are sent again once the socket is back
    QJsonObject frame{{QStringLiteral("topic"), topic},
                      {QStringLiteral("event"), event},
                      {QStringLiteral("payload"), payload},
                      {QStringLiteral("ref"), ref}};
    // Heartbeats pass an empty join ref and so carry no join_ref field.
    if (!joinRef.isEmpty()) frame.insert(QStringLiteral("join_ref"), joinRef);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::ensureConnected() {
    if (m_open) return;
    // No-op while connecting, closing or waiting on a scheduled reconnect, so repeated calls never
    // stack opens.
    if (m_socket->state() != QAbstractSocket::UnconnectedState || m_reconnect.isActive()) return;
    open();
}

void RealtimeClient::forget(RealtimeChannel* channel) { m_channels.removeAll(channel); }

void RealtimeClient::open() {
    // Stopped so that a direct call cancels a pending retry.
    m_reconnect.stop();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) return;
    m_socket->open(endpointUrl());
}

void RealtimeClient::onStateChanged() {
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state == QAbstractSocket::ConnectedState && !m_open) {
        m_open = true;
        m_reconnectAttempt = 0;
        // Cleared so that a heartbeat left from the old connection cannot make the first tick
        // abort the new one.
        m_pendingHeartbeat.clear();
        m_heartbeat.start();
        // Recorded here because the joins sent next carry the current token.
        m_announcedToken = accessToken();
        Q_EMIT connectionChanged(true);
        const QList<QPointer<RealtimeChannel>> channels(m_channels.begin(), m_channels.end());
        for (const QPointer<RealtimeChannel>& channel : channels)
            if (channel && channel->wantsJoin()) channel->onSocketOpen();
        return;
    }
    // Intermediate states such as connecting or closing change nothing.
    if (state != QAbstractSocket::UnconnectedState) return;
    const bool wasOpen = m_open;
    m_open = false;
    m_heartbeat.stop();
    m_pendingHeartbeat.clear();
    if (wasOpen) Q_EMIT connectionChanged(false);
    bool wanted = false;
    const QList<QPointer<RealtimeChannel>> channels(m_channels.begin(), m_channels.end());
    for (const QPointer<RealtimeChannel>& channel : channels) {
        if (!channel || !channel->wantsJoin()) continue;
        wanted = true;
        // Channels hear of the loss only when the socket had been open; a failed connect attempt
        // does not repeat it.
        if (wasOpen) channel->onSocketLost();
    }
    // Reconnects only while some channel still wants to join; consecutive failures wait 1, 2, 5,
    // 10, 10 s with the defaults.
    if (wanted && !m_reconnect.isActive()) {
        m_reconnect.start(backoff(m_reconnectAttempt));
        ++m_reconnectAttempt;
    }
}

void RealtimeClient::onText(const QString& text) {
    // Text that is not a JSON object yields an empty frame whose empty topic matches no channel.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = frame.value(QLatin1String("topic")).toString();
    const QString event = frame.value(QLatin1String("event")).toString();
    const QJsonValue refValue = frame.value(QLatin1String("ref"));
    // A ref that is not a string, such as null, becomes empty.
    const QString ref = refValue.isString() ? refValue.toString() : QString();
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && ref == m_pendingHeartbeat) m_pendingHeartbeat.clear();
        return;
    }
    const QList<QPointer<RealtimeChannel>> channels(m_channels.begin(), m_channels.end());
    for (const QPointer<RealtimeChannel>& channel : channels)
        if (channel && channel->topic() == topic) channel->onFrame(event, payload, ref);
}

void RealtimeClient::onHeartbeat() {
    if (!m_open) return;
    // A tick sends a ref, and the next tick aborts if it is still pending, so a silent connection
    // is dropped within two intervals (25 to 50 s by default); the abort then goes through
    // onStateChanged and schedules a reconnect.
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead.
        m_socket->abort();
        return;
    }
    m_pendingHeartbeat = nextRef();
    push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), QJsonObject(), m_pendingHeartbeat, QString());
}

void RealtimeClient::onAuthChanged(const AuthState& state) {
    // Without a session, the project key is the token.
    const QString token = state.session ? state.session->accessToken : m_client->options().anonKey;
    if (token == m_announcedToken) return;
    m_announcedToken = token;
    const QList<QPointer<RealtimeChannel>> channels(m_channels.begin(), m_channels.end());
    for (const QPointer<RealtimeChannel>& channel : channels)
        if (channel) channel->sendAccessToken(token);
}

} // namespace supa
