/*
 * Joins one topic on the realtime socket and routes Postgres change messages to the handlers bound
 * for them. `sendJoin` pushes phx_join and moves to Joining with a timeout. An ok reply whose
 * bindings match moves to Joined. A timeout, an error reply, phx_error or a lost socket moves to
 * Errored, and most of these plan a rejoin with backoff. phx_close from the service gives Closed,
 * and `unsubscribe` gives Left for good. `m_wanted` marks that the caller subscribed; joins and
 * rejoins only happen while it is set. `report` sends each status to the stored handler and the
 * `statusChanged` signal, and copes with the channel being deleted inside the handler.
 */
#include "platform/supabase/realtime_channel.h"

#include "platform/supabase/realtime_client.h"

#include <QSet>

#include <optional>

namespace supa {

namespace {

// The inverse of `postgresChangeEventText`; any other type gives none, and `dispatch` then drops
// the message.
std::optional<PostgresChangeEvent> eventFromText(const QString& text) {
    if (text == QLatin1String("*")) return PostgresChangeEvent::All;
    if (text == QLatin1String("INSERT")) return PostgresChangeEvent::Insert;
    if (text == QLatin1String("UPDATE")) return PostgresChangeEvent::Update;
    if (text == QLatin1String("DELETE")) return PostgresChangeEvent::Delete;
    return std::nullopt;
}

} // namespace

QString postgresChangeEventText(PostgresChangeEvent event) {
    switch (event) {
    case PostgresChangeEvent::All: return QStringLiteral("*");
    case PostgresChangeEvent::Insert: return QStringLiteral("INSERT");
    case PostgresChangeEvent::Update: return QStringLiteral("UPDATE");
    case PostgresChangeEvent::Delete: return QStringLiteral("DELETE");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("*");
}

RealtimeChannel::RealtimeChannel(RealtimeClient* client, QString topic)
    : m_client(client), m_topic(std::move(topic)) {
    m_joinTimer.setSingleShot(true);
    connect(&m_joinTimer, &QTimer::timeout, this, [this] {
        // A join reply that came first has already stopped the timer and left Joining, so a late
        // timeout changes nothing.
        if (m_state != State::Joining) return;
        m_state = State::Errored;
        report(ChannelStatus::TimedOut, QStringLiteral("The join timed out"));
        rejoinLater();
    });
    m_rejoinTimer.setSingleShot(true);
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        // An `unsubscribe` or a successful join in the meantime leaves this doing nothing.
        if (m_wanted && m_state == State::Errored) sendJoin();
    });
}

RealtimeChannel::~RealtimeChannel() {
    // The owner is going away: nobody is told.
    m_onStatus = {};
    blockSignals(true);
    unsubscribe();
    if (m_client) m_client->forget(this);
}

RealtimeChannel& RealtimeChannel::onPostgresChanges(PostgresChangeEvent event, const QString& schema,
                                                    const QString& table, const QString& filter,
                                                    ChangeHandler handler) {
    // The server id stays -1 until a join reply assigns it; bindings added after a join only take
    // effect at the next `sendJoin`.
    m_bindings.append(Binding{event, schema, table, filter, std::move(handler), -1});
    return *this;
}

RealtimeChannel& RealtimeChannel::subscribe(StatusHandler onStatus) {
    // A left channel cannot subscribe again, and a second call while subscribed is ignored along
    // with its handler. Without a connection the join waits for `onSocketOpen`.
    if (m_state == State::Left || m_wanted) return *this;
    m_onStatus = std::move(onStatus);
    m_wanted = true;
    if (!m_client) return *this;
    if (m_client->isConnected())
        sendJoin();
    else
        m_client->ensureConnected();
    return *this;
}

void RealtimeChannel::unsubscribe() {
    if (m_state == State::Left) return;
    // phx_leave is sent only if the service may hold the channel as joined; Closed is reported
    // only to a caller who had subscribed.
    const bool joined = m_state == State::Joined || m_state == State::Joining;
    const bool wasWanted = m_wanted;
    m_state = State::Left;
    m_wanted = false;
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    if (joined && m_client)
        m_client->push(m_topic, QStringLiteral("phx_leave"), QJsonObject(), m_client->nextRef(), m_joinRef);
    if (m_client) m_client->forget(this);
    if (wasWanted) report(ChannelStatus::Closed, QString());
}

void RealtimeChannel::sendJoin() {
    if (!m_wanted || !m_client) return;
    m_rejoinTimer.stop();
    QJsonArray changes;
    // One postgres_changes entry per binding, in binding order; `onJoinReply` compares the answer
    // index by index in that same order.
    for (const Binding& binding : m_bindings) {
        QJsonObject spec{{QStringLiteral("event"), postgresChangeEventText(binding.event)},
                         {QStringLiteral("schema"), binding.schema},
                         {QStringLiteral("table"), binding.table}};
        // No filter means no key at all: the service echoes bindings as sent.
        if (!binding.filter.isEmpty()) spec.insert(QStringLiteral("filter"), binding.filter);
        changes.append(spec);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    const QJsonObject payload{{QStringLiteral("config"), config},
                              {QStringLiteral("access_token"), m_client->accessToken()}};
    // Every attempt gets a new join ref, so `onFrame` ignores replies to older joins.
    m_joinRef = m_client->nextRef();
    m_state = State::Joining;
    m_client->push(m_topic, QStringLiteral("phx_join"), payload, m_joinRef, m_joinRef);
    m_joinTimer.start(m_client->pushTimeout());
}

void RealtimeChannel::onSocketOpen() {
    if (!m_wanted) return;
    // The backoff starts over after a reconnect.
    m_rejoinAttempt = 0;
    sendJoin();
}

void RealtimeChannel::onSocketLost() {
    if (!m_wanted) return;
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    const bool wasJoined = m_state == State::Joined || m_state == State::Joining;
    // No rejoin timer starts here; the rejoin waits for `onSocketOpen`. An error is reported only
    // if the channel was joined or joining.
    m_state = State::Errored;
    if (wasJoined) report(ChannelStatus::ChannelError, QStringLiteral("The realtime connection was lost"));
}

void RealtimeChannel::sendAccessToken(const QString& token) {
    // Outside Joined nothing is sent; the next join carries the client's current access token
    // instead.
    if (m_state != State::Joined || !m_client) return;
    m_client->push(m_topic, QStringLiteral("access_token"), QJsonObject{{QStringLiteral("access_token"), token}},
                   m_client->nextRef(), m_joinRef);
}

void RealtimeChannel::onFrame(const QString& event, const QJsonObject& payload, const QString& ref) {
    // After Left or Closed, frames for this topic are ignored.
    if (m_state == State::Left || m_state == State::Closed) return;
    if (event == QLatin1String("phx_reply")) {
        if (m_state == State::Joining && ref == m_joinRef) onJoinReply(payload);
    } else if (event == QLatin1String("postgres_changes")) {
        if (m_state == State::Joined) dispatch(payload);
    } else if (event == QLatin1String("system")) {
        if (payload.value(QLatin1String("status")).toString() == QLatin1String("error"))
            report(ChannelStatus::ChannelError, payload.value(QLatin1String("message")).toString());
    } else if (event == QLatin1String("phx_close")) {
        // Closed by the service (an expired token, say): no rejoin.
        if (m_state != State::Joined && m_state != State::Joining) return;
        m_state = State::Closed;
        m_wanted = false;
        m_joinTimer.stop();
        report(ChannelStatus::Closed, QString());
    } else if (event == QLatin1String("phx_error")) {
        // Unlike phx_close, the channel stays wanted and plans a rejoin.
        m_state = State::Errored;
        m_joinTimer.stop();
        report(ChannelStatus::ChannelError, QStringLiteral("The channel failed on the service"));
        rejoinLater();
    }
}

void RealtimeChannel::onJoinReply(const QJsonObject& payload) {
    m_joinTimer.stop();
    const QJsonObject response = payload.value(QLatin1String("response")).toObject();
    // A refused join reports the service's reason and retries after the backoff.
    if (payload.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
        m_state = State::Errored;
        report(ChannelStatus::ChannelError, response.value(QLatin1String("reason")).toString());
        rejoinLater();
        return;
    }
    // The service answers the bindings in the order they were sent.
    const QJsonArray answered = response.value(QLatin1String("postgres_changes")).toArray();
    // A size difference or any differing field fails the join. A filter the service leaves out
    // reads as an empty string, which matches a binding sent without one.
    bool matches = answered.size() == m_bindings.size();
    for (qsizetype i = 0; matches && i < m_bindings.size(); ++i) {
        const QJsonObject server = answered.at(i).toObject();
        const Binding& binding = m_bindings.at(i);
        matches = server.value(QLatin1String("event")).toString() == postgresChangeEventText(binding.event) &&
                  server.value(QLatin1String("schema")).toString() == binding.schema &&
                  server.value(QLatin1String("table")).toString() == binding.table &&
                  server.value(QLatin1String("filter")).toString() == binding.filter;
    }
    if (!matches) {
        m_state = State::Errored;
        // The status handler may delete the channel, so `unsubscribe` runs only if it still
        // exists.
        const QPointer<RealtimeChannel> self(this);
        report(ChannelStatus::ChannelError,
               QStringLiteral("mismatch between server and client bindings for postgres changes"));
        if (self) unsubscribe();
        return;
    }
    for (qsizetype i = 0; i < m_bindings.size(); ++i)
        m_bindings[i].serverId = qint64(answered.at(i).toObject().value(QLatin1String("id")).toDouble());
    m_state = State::Joined;
    m_rejoinAttempt = 0;
    report(ChannelStatus::Subscribed, QString());
}

void RealtimeChannel::dispatch(const QJsonObject& payload) {
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    const auto type = eventFromText(data.value(QLatin1String("type")).toString());
    if (!type) return;
    QSet<qint64> ids;
    // `ids` holds the server ids of the bindings this change matched.
    for (const QJsonValue& id : payload.value(QLatin1String("ids")).toArray()) ids.insert(qint64(id.toDouble()));

    PostgresChangePayload change;
    change.schema = data.value(QLatin1String("schema")).toString();
    change.table = data.value(QLatin1String("table")).toString();
    change.commitTimestamp = data.value(QLatin1String("commit_timestamp")).toString();
    change.eventType = *type;
    change.newRecord = data.value(QLatin1String("record")).toObject();
    change.oldRecord = data.value(QLatin1String("old_record")).toObject();
    change.columns = data.value(QLatin1String("columns")).toArray();
    change.errors = data.value(QLatin1String("errors"));

    // A handler may leave or drop the channel: check before every call.
    const QPointer<RealtimeChannel> self(this);
    // Handlers get a copy of the bindings, so one that adds bindings does not disturb this loop.
    const QList<Binding> bindings = m_bindings;
    for (const Binding& binding : bindings) {
        if (!self || m_state != State::Joined) return;
        // A binding is called only if its server id was named and its event matches, or it listens
        // to all events.
        if (!ids.contains(binding.serverId)) continue;
        if (binding.event != PostgresChangeEvent::All && binding.event != *type) continue;
        if (binding.handler) binding.handler(change);
    }
}

void RealtimeChannel::rejoinLater() {
    if (!m_wanted || !m_client) return;
    // Each further attempt uses the next backoff step until a successful join or a reconnect
    // resets the count.
    m_rejoinTimer.start(m_client->backoff(m_rejoinAttempt));
    ++m_rejoinAttempt;
}

void RealtimeChannel::report(ChannelStatus status, const QString& message) {
    const QPointer<RealtimeChannel> self(this);
    if (m_onStatus) {
        // The handler is copied before the call, so it may replace `m_onStatus` or delete the
        // channel; the signal is emitted only if the channel still exists.
        const StatusHandler handler = m_onStatus;
        handler(status, message);
    }
    if (self) Q_EMIT statusChanged(status, message);
}

} // namespace supa
