/*
 * Serves websocket clients that speak a channel protocol of joins, replies, heartbeats and pushes,
 * and hands them the row changes the realtime engine produces. accept() receives an HTTP
 * connection before its upgrade and keeps the raw TCP socket under its peer address and port.
 * onNewConnection() pairs the new websocket with that socket, so later frames can be written
 * straight to it. onFrame() parses each push in the object or the array (vsn 2.0.0) serialisation
 * and routes it to join, leave or token refresh. Joins and refreshes are queued to the engine's
 * thread; its answers return as queued calls to onSubscribed() and onDeliveries(). m_channelsById
 * links the engine's channel ids back to a client and topic.
 */
#include "server/realtime_service.h"

#include "server/crypto.h"
#include "server/json_writer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>

#include <utility>

namespace backend {

using namespace realtime;

namespace {

// A client that sends no frame, text or binary, for a minute has its socket closed by its idle
// timer; every received frame restarts the timer.
constexpr int kIdleTimeoutMs = 60000;
// Longest single wait of a channel's expiry timer, seven days in seconds; a token that lives
// longer is waited out in several steps.
constexpr qint64 kMaxTimerSeconds = 7 * 24 * 3600;
// Applies both to one incoming websocket frame and to one whole message: 1 MiB.
constexpr quint64 kMaxMessageBytes = 1024 * 1024;
// Once more than 16 MiB wait unsent on a client's TCP socket, write() aborts its websocket.
constexpr qint64 kMaxBacklogBytes = 16 * 1024 * 1024;
// At most 100 channels per client; a rejoin of a topic it already holds is still allowed at the
// limit.
constexpr size_t kMaxChannels = 100;
constexpr qsizetype kMaxBindings = 100;

// The response is inserted as raw JSON, so callers pass JSON text already encoded, e.g. "{}".
QByteArray replyPayload(const char* status, const QByteArray& response) {
    return JsonWriter().add("status", QString::fromLatin1(status)).raw("response", response).finish();
}

QByteArray systemPayload(const QString& channel, const QString& extension, const QString& message,
                         const char* status) {
    return JsonWriter()
        .add("channel", channel)
        .add("extension", extension)
        .add("message", message)
        .add("status", QString::fromLatin1(status))
        .finish();
}

QString channelName(const QString& topic) {
    // "realtime:room" gives "room"; 9 is the length of the prefix. Any other topic is returned
    // unchanged.
    return topic.startsWith(QLatin1String("realtime:")) ? topic.mid(9) : topic;
}

QString refText(const QJsonValue& value) {
    // Refs may come as strings or numbers; a number is truncated to an integer, e.g. 3.0 gives
    // "3". Null, missing or other values give a null QString.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

// A null ref is written as JSON null, while an empty but non-null one becomes "", which lets
// onFrame answer a ref-less object push with an empty ref.
QByteArray refJson(const QString& ref) { return ref.isNull() ? QByteArray("null") : jsonText(ref); }

// A server's websocket frame (final, unmasked) carrying one text message.
QByteArray textFrame(const QByteArray& text) {
    const quint64 size = quint64(text.size());
    QByteArray frame;
    frame.reserve(text.size() + 10);
    // FIN bit set with the text opcode, as the websocket standard defines the first byte.
    frame.append(char(0x81));
    // Lengths below 126 fit in the second byte; up to 65535 the marker 126 precedes two big-endian
    // bytes, above that 127 precedes eight. A 300-byte text gives 0x81, 126, 0x01, 0x2c. The mask
    // bit is never set.
    if (size < 126) {
        frame.append(char(size));
    } else if (size <= 0xffff) {
        frame.append(char(126));
        for (int shift = 8; shift >= 0; shift -= 8)
            frame.append(char((size >> shift) & 0xff));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((size >> shift) & 0xff));
    }
    return frame + text;
}

// Both the accepted TCP socket and the websocket built on it report the same peer address and
// port, so this string pairs them.
QString peerKey(const QHostAddress& address, quint16 port) {
    return address.toString() + QLatin1Char(' ') + QString::number(port);
}

// What makes two deliveries the same frame.
struct FrameKey {
    QByteArray payload;
    bool arrays;
    QString topic;
    QString joinRef; // only in the 2.0.0 serialisation
    bool operator==(const FrameKey& other) const {
        return arrays == other.arrays && topic == other.topic && joinRef == other.joinRef && payload == other.payload;
    }
};

// Hashes every field that operator== compares, so equal keys always hash alike.
size_t qHash(const FrameKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.payload, key.arrays, key.topic, key.joinRef);
}

// "(a,b,\"c,d\")" -> a, b, c,d. Quoted items may escape with a backslash.
std::optional<QStringList> splitList(const QString& text) {
    // Without both enclosing parentheses the text is not a list.
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return std::nullopt;
    const QString inner = text.mid(1, text.size() - 2);
    QStringList items;
    QString current;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < inner.size())
                current += inner[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            // Unquoted items are trimmed, quoted ones keep their spaces: `( a ,"b ")` gives "a"
            // and "b ".
            items.append(wasQuoted ? current : current.trimmed());
            current.clear();
            wasQuoted = false;
        } else {
            current += c;
        }
    }
    // An unterminated quote rejects the whole list.
    if (quoted)
        return std::nullopt;
    // The last item is appended after the loop, so "()" yields one empty item rather than none.
    items.append(wasQuoted ? current : current.trimmed());
    if (items.size() > 100)
        return std::nullopt;
    return items;
}

} // namespace

RealtimeService::RealtimeService(const Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings),
      m_server(new QWebSocketServer(QStringLiteral("realtime"), QWebSocketServer::NonSecureMode, this)) {
    m_server->setHandshakeTimeout(std::chrono::milliseconds(settings.headTimeoutMs));
    connect(m_server, &QWebSocketServer::newConnection, this, &RealtimeService::onNewConnection);
    // The engine calls both callbacks on its own thread; each reposts a queued call with copied
    // arguments, so onSubscribed and onDeliveries only ever touch client state on this object's
    // thread.
    m_engine = new RealtimeEngine(
        settings,
        [this](quint64 channel, QStringList errors) {
            QMetaObject::invokeMethod(
                this, [this, channel, errors] { onSubscribed(channel, errors); }, Qt::QueuedConnection);
        },
        [this](QList<Delivery> deliveries) {
            QMetaObject::invokeMethod(
                this, [this, deliveries] { onDeliveries(deliveries); }, Qt::QueuedConnection);
        });
    // The engine is created without a parent so it can be moved; its thread runs only once start()
    // is called.
    m_engine->moveToThread(&m_engineThread);
}

RealtimeService::~RealtimeService() {
    // The engine goes on its own thread, which owns its timers and sockets.
    if (m_engineThread.isRunning())
        QMetaObject::invokeMethod(m_engine, [engine = m_engine] { delete engine; }, Qt::BlockingQueuedConnection);
    else
        delete m_engine;
    // The thread is stopped only after the engine has been deleted on it.
    m_engineThread.quit();
    m_engineThread.wait();
    // Sockets closing as they are deleted must not call back into us.
    for (const auto& [socket, client] : m_clients)
        socket->disconnect(this);
    m_clients.clear();
}

void RealtimeService::start() {
    // The thread has to run before the blocking call below, or that call would wait on a loop that
    // never runs.
    m_engineThread.start();
    // Waited for, so the engine's starting position comes before any
    // request is served: every change committed from then on is handed out.
    QMetaObject::invokeMethod(m_engine, [engine = m_engine] { engine->start(); }, Qt::BlockingQueuedConnection);
}

std::optional<HttpResponse> RealtimeService::checkUpgrade(const HttpRequest& request) const {
    const QString vsn = request.queryValue(QStringLiteral("vsn"));
    // An absent or empty vsn is accepted and means the object serialisation; any version other
    // than the two is refused before the upgrade.
    if (!vsn.isEmpty() && vsn != QLatin1String("1.0.0") && vsn != QLatin1String("2.0.0"))
        return HttpResponse::json(400, R"({"message":"Only the serializers vsn 1.0.0 and 2.0.0 are supported"})");
    return std::nullopt;
}

void RealtimeService::accept(QTcpSocket* socket) {
    // Each frame is one small write that should leave at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QString peer = peerKey(socket->peerAddress(), socket->peerPort());
    // Kept under its peer key until onNewConnection takes it for the matching websocket.
    m_upgrading.insert(peer, socket);
    // A handshake that fails deletes the socket.
    connect(socket, &QObject::destroyed, this, [this, peer] {
        const auto it = m_upgrading.find(peer);
        // Only an entry whose pointer has gone null is erased; one already taken by
        // onNewConnection is no longer in the map.
        if (it != m_upgrading.end() && it->isNull())
            m_upgrading.erase(it);
    });
    m_server->handleConnection(socket);
}

void RealtimeService::onNewConnection() {
    // Drains every websocket whose handshake has completed, not only one.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        auto client = std::make_unique<Client>();
        client->socket = socket;
        // take() removes the entry, so each TCP socket is paired with at most one websocket.
        client->tcp = m_upgrading.take(peerKey(socket->peerAddress(), socket->peerPort()));
        if (!client->tcp) {
            // Every websocket comes from a connection handed over through
            // accept(); one that did not could not be written to.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        const QUrlQuery query(socket->requestUrl());
        // Only vsn=2.0.0 selects the array serialisation; an absent vsn gives object frames.
        client->arrays = query.queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
        // The key is looked for in the query first, then in the x-api-key and apikey headers;
        // join() falls back on it when a push carries no access_token.
        client->apiKey = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
        if (client->apiKey.isEmpty())
            client->apiKey = socket->request().rawHeader("x-api-key");
        if (client->apiKey.isEmpty())
            client->apiKey = socket->request().rawHeader("apikey");
        client->idle = std::make_unique<QTimer>();
        client->idle->setSingleShot(true);
        client->idle->setInterval(kIdleTimeoutMs);
        // Closing the socket leads to its disconnected signal, which drops the client.
        connect(client->idle.get(), &QTimer::timeout, socket, [socket] { socket->close(); });
        client->idle->start();
        Client* raw = client.get();
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, raw](const QString& text) { onFrame(raw, text); });
        // Binary frames carry broadcasts, which are not served.
        connect(socket, &QWebSocket::binaryMessageReceived, this, [raw] { raw->idle->start(); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropClient(socket); });
        // The map owns the Client; the raw pointer captured above stays valid until dropClient
        // erases the entry.
        m_clients.emplace(socket, std::move(client));
    }
}

void RealtimeService::forget(Channel& channel) {
    // Once the id is gone, late deliveries and a late onSubscribed for it are dropped. Only
    // channels with bindings were subscribed on the engine, so only they are unsubscribed.
    m_channelsById.remove(channel.id);
    if (channel.hasBindings)
        QMetaObject::invokeMethod(m_engine, [engine = m_engine, id = channel.id] { engine->unsubscribe(id); },
                                  Qt::QueuedConnection);
}

void RealtimeService::dropClient(QWebSocket* socket) {
    const auto it = m_clients.find(socket);
    // A socket already dropped, or never registered, is ignored.
    if (it == m_clients.end())
        return;
    for (auto& [topic, channel] : it->second->channels)
        forget(*channel);
    m_clients.erase(it);
    // Deleted later, as this runs from the socket's own disconnected signal.
    socket->deleteLater();
}

QByteArray RealtimeService::message(const Client* client, const QString& topic, const QString& event,
                                    const QByteArray& payload, const QString& ref, const QString& joinRef) {
    // Array form is [join_ref, ref, topic, event, payload], e.g.
    // [null,"5","phoenix","phx_reply",{...}]; the object form carries no join_ref.
    if (client->arrays)
        return '[' + refJson(joinRef) + ',' + refJson(ref) + ',' + jsonText(topic) + ',' + jsonText(event) + ',' +
               payload + ']';
    return JsonWriter().add("topic", topic).add("event", event).raw("payload", payload).raw("ref", refJson(ref)).finish();
}

void RealtimeService::send(Client* client, const QString& topic, const QString& event, const QByteArray& payload,
                           const QString& ref, const QString& joinRef) {
    write(client, textFrame(message(client, topic, event, payload, ref, joinRef)));
}

void RealtimeService::write(Client* client, const QByteArray& frame) {
    if (client->socket->state() != QAbstractSocket::ConnectedState)
        return; // closing: nothing more goes out
    QTcpSocket* tcp = client->tcp;
    if (!tcp)
        return; // gone
    // Nothing queued before it: straight to the kernel, without waiting for
    // the loop to find the socket writable. What does not fit is queued
    // behind, in order, as is anything written while something waits.
    qsizetype done = 0;
    if (tcp->bytesToWrite() == 0) {
        // MSG_DONTWAIT keeps a full kernel buffer from blocking the loop and MSG_NOSIGNAL keeps a
        // vanished peer from raising SIGPIPE. A failed or zero send leaves done at 0, so the whole
        // frame is queued.
        const ssize_t sent = ::send(int(tcp->socketDescriptor()), frame.constData(), size_t(frame.size()),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0)
            done = sent;
    }
    // E.g. a 5000-byte frame of which the kernel took 3000: the last 2000 bytes are queued on the
    // socket.
    if (done < frame.size())
        tcp->write(frame.constData() + done, frame.size() - done);
    // A reader that does not keep up is not buffered for without end.
    if (tcp->bytesToWrite() > kMaxBacklogBytes)
        QMetaObject::invokeMethod(client->socket, &QWebSocket::abort, Qt::QueuedConnection);
}

void RealtimeService::onFrame(Client* client, const QString& text) {
    // Any text frame, even one that does not parse, counts as activity.
    client->idle->start();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    Push push;
    QJsonValue ref;
    QJsonValue joinRef;
    if (client->arrays) {
        const QJsonArray frame = doc.array();
        // Anything but a five-element array is ignored without a reply.
        if (!doc.isArray() || frame.size() != 5)
            return;
        joinRef = frame[0];
        ref = frame[1];
        push.topic = frame[2].toString();
        push.event = frame[3].toString();
        push.payload = frame[4].toObject();
    } else {
        if (!doc.isObject())
            return;
        const QJsonObject frame = doc.object();
        push.topic = frame.value("topic").toString();
        push.event = frame.value("event").toString();
        push.payload = frame.value("payload").toObject();
        ref = frame.value("ref");
        joinRef = frame.value("join_ref");
    }
    push.ref = refText(ref);
    if (push.ref.isNull() && !client->arrays)
        push.ref = QString(""); // a push without ref still gets a reply with an empty one
    push.joinRef = refText(joinRef);

    // Heartbeats are answered; every other event on this topic is ignored.
    if (push.topic == QLatin1String("phoenix")) {
        if (push.event == QLatin1String("heartbeat"))
            send(client, push.topic, "phx_reply", replyPayload("ok", "{}"), push.ref, push.joinRef);
        return;
    }
    if (push.event == QLatin1String("phx_join")) {
        // In the object serialisation join_ref is often absent; the join's own ref then becomes
        // the channel's join ref.
        if (push.joinRef.isNull())
            push.joinRef = push.ref;
        join(client, push);
        return;
    }
    const auto it = client->channels.find(push.topic);
    // Any push other than a join, on a topic the client has not joined, gets an error reply.
    if (it == client->channels.end()) {
        send(client, push.topic, "phx_reply", replyPayload("error", R"({"reason":"unmatched topic"})"), push.ref,
             push.joinRef);
        return;
    }
    if (push.event == QLatin1String("phx_leave"))
        leave(client, push);
    else if (push.event == QLatin1String("access_token"))
        refreshToken(client, it->second.get(), push.payload);
    // Broadcast and presence are not served; their pushes are ignored.
}

std::optional<QString> RealtimeService::authorize(Client* client, Channel* channel, const QByteArray& token) {
    const JwtCheck check = verifyJwt(token, m_settings.jwtSecret);
    if (check.error == JwtError::Expired) {
        // An expired token is refused with how many seconds ago its exp claim passed.
        const qint64 ago = QDateTime::currentSecsSinceEpoch() - qint64(check.claims.value("exp").toDouble());
        return QStringLiteral("Token has expired %1 seconds ago").arg(ago);
    }
    if (!check.ok())
        return QStringLiteral("The token provided is not a valid JWT");
    const QString role = check.claims.value("role").toString();
    if (role.isEmpty() || !check.claims.value("exp").isDouble())
        return QStringLiteral("Fields `role` and `exp` are required in JWT");
    // Only these three roles may subscribe.
    if (role != "anon" && role != "authenticated" && role != "service_role")
        return QStringLiteral("The token's role may not subscribe");
    channel->role = role.toUtf8();
    // The claims are kept as compact JSON text and passed to the engine in that form.
    channel->claims = QJsonDocument(check.claims).toJson(QJsonDocument::Compact);

    // The channel ends when its token does, unless a fresh one arrives first.
    const qint64 expiresAt = qint64(check.claims.value("exp").toDouble());
    // A timer left from an earlier token of this channel is replaced by a new one.
    if (channel->expiry)
        channel->expiry.release()->deleteLater();
    channel->expiry = std::make_unique<QTimer>();
    channel->expiry->setSingleShot(true);
    const QString topic = channel->topic;
    QTimer* timer = channel->expiry.get();
    // Captures the topic rather than the channel, so closeChannel finds nothing if the channel has
    // been closed in the meantime.
    connect(timer, &QTimer::timeout, this, [this, client, topic, timer, expiresAt] {
        const qint64 left = expiresAt - QDateTime::currentSecsSinceEpoch();
        // E.g. exp ten days away: the first wait is seven days, then this timeout sees three days
        // left and waits again.
        if (left > 0) {
            // Long-lived keys outlast what one timer can wait.
            timer->start(std::chrono::seconds(std::min<qint64>(left, kMaxTimerSeconds)));
            return;
        }
        closeChannel(client, topic, QStringLiteral("Token has expired %1 seconds ago").arg(-left));
    });
    const qint64 remaining = expiresAt - QDateTime::currentSecsSinceEpoch();
    // E.g. exp 30 seconds away waits 30 seconds; the timeout then finds no time left and closes
    // the channel.
    timer->start(std::chrono::seconds(std::clamp<qint64>(remaining, 0, kMaxTimerSeconds)));
    return std::nullopt;
}

void RealtimeService::join(Client* client, const Push& push) {
    const QString& topic = push.topic;
    auto refuse = [&](const QString& reason) {
        send(client, topic, "phx_reply", replyPayload("error", JsonWriter().add("reason", reason).finish()), push.ref,
             push.joinRef);
    };
    if (!topic.startsWith(QLatin1String("realtime:"))) {
        refuse(QStringLiteral("unmatched topic"));
        return;
    }
    // A join of a topic already held passes at the limit, since it replaces that channel.
    if (client->channels.size() >= kMaxChannels && client->channels.find(topic) == client->channels.end()) {
        refuse(QStringLiteral("ChannelRateLimitReached: Too many channels"));
        return;
    }
    // A join without config or postgres_changes yields an empty array, i.e. a channel without
    // bindings.
    const QJsonArray requested = push.payload.value("config").toObject().value("postgres_changes").toArray();
    if (requested.size() > kMaxBindings) {
        refuse(QStringLiteral("Too many postgres_changes bindings: at most %1 per channel").arg(kMaxBindings));
        return;
    }
    auto channel = std::make_unique<Channel>();
    channel->topic = topic;
    channel->joinRef = push.joinRef;
    // The token in the join payload comes first; without one the connection's api key is used.
    QByteArray token = push.payload.value("access_token").toString().toUtf8();
    if (token.isEmpty())
        token = client->apiKey;
    // On refusal the channel was never registered, and dropping its unique_ptr discards it.
    if (const auto refusal = authorize(client, channel.get(), token)) {
        refuse(*refusal);
        return;
    }

    // Every binding is echoed exactly as sent, with its id.
    Subscription subscription;
    QByteArray echoes = "[";
    for (const QJsonValue& value : requested) {
        const QJsonObject spec = value.toObject();
        Binding binding;
        binding.event = spec.value("event").toString();
        binding.schema = spec.value("schema").toString();
        // A spec without table binds to "*", every table of the schema.
        binding.table = spec.contains("table") ? spec.value("table").toString() : QStringLiteral("*");
        const QString filter = spec.value("filter").toString();
        // Identical specs always get identical ids. The mask keeps the id non-negative and below
        // 2^27, so the double written in the echo holds it exactly.
        binding.id = qint64(qHash(QStringList{binding.event, binding.schema, binding.table, filter}
                                      .join(QChar(0x1f)),
                                  0) &
                            0x7ffffff);
        if (!filter.isEmpty()) {
            Filter f;
            // A filter reads column=op.value: "id=eq.5" gives id, eq and ["5"]; "id=in.(1,2)"
            // gives id, in and ["1","2"]. Without '=' after a non-empty column, or a '.' after it,
            // column and op stay empty.
            const qsizetype eq = filter.indexOf(QLatin1Char('='));
            const qsizetype dot = eq < 0 ? -1 : filter.indexOf(QLatin1Char('.'), eq);
            if (eq > 0 && dot > eq) {
                f.column = filter.left(eq);
                f.op = filter.mid(eq + 1, dot - eq - 1);
                const QString value = filter.mid(dot + 1);
                if (f.op == QLatin1String("in")) {
                    if (const auto items = splitList(value))
                        f.values = *items;
                    else
                        f.op.clear();
                } else {
                    f.values = {value};
                }
            }
            binding.filter = f;
        }
        // Keys in the order the hosted service uses; unknown ones follow.
        JsonWriter writer;
        writer.add("id", double(binding.id));
        for (const char* key : {"event", "schema", "table", "filter"})
            if (spec.contains(key))
                writer.add(key, spec.value(key));
        // Unknown keys follow in the order the JSON object iterates them.
        for (auto it = spec.begin(); it != spec.end(); ++it)
            if (!QStringList{"id", "event", "schema", "table", "filter"}.contains(it.key()))
                writer.add(it.key(), it.value());
        // Every echo but the first is preceded by a comma.
        echoes += (echoes.size() > 1 ? "," : "") + writer.finish();
        subscription.bindings.append(binding);
    }
    echoes += "]";

    // A second join of the same topic replaces the first.
    if (const auto old = client->channels.find(topic); old != client->channels.end()) {
        // Forgetting the old channel unsubscribes it, so its late deliveries are dropped; erasing
        // it also destroys its expiry timer.
        forget(*old->second);
        client->channels.erase(old);
    }
    // Ids only grow, so an answer or delivery for a replaced channel never matches its successor.
    channel->id = ++m_nextChannelId;
    channel->hasBindings = !subscription.bindings.isEmpty();
    subscription.role = channel->role;
    subscription.claims = channel->claims;
    m_channelsById.insert(channel->id, {client, topic});
    const quint64 id = channel->id;
    const QByteArray answer = replyPayload("ok", JsonWriter().raw("postgres_changes", echoes).finish());
    // Without bindings the engine is not involved and the join is answered at once.
    if (subscription.bindings.isEmpty()) {
        client->channels.emplace(topic, std::move(channel));
        send(client, topic, "phx_reply", answer, push.ref, push.joinRef);
        return;
    }
    // A client reads what it missed once it has the answer, and counts on
    // every later change as an event: the answer waits until the engine has
    // the subscription (onSubscribed), so whatever is committed in between
    // is either in that read or sent.
    channel->joinReply = answer;
    channel->joinReplyRef = push.ref;
    client->channels.emplace(topic, std::move(channel));
    QMetaObject::invokeMethod(
        m_engine,
        [engine = m_engine, id, subscription = std::move(subscription)]() mutable {
            engine->subscribe(id, std::move(subscription));
        },
        Qt::QueuedConnection);
}

void RealtimeService::onSubscribed(quint64 id, const QStringList& errors) {
    const auto found = m_channelsById.constFind(id);
    if (found == m_channelsById.constEnd())
        return; // left or replaced meanwhile
    Client* client = found->first;
    const QString topic = found->second;
    // An entry in m_channelsById exists only while its channel is in the client's map, so at()
    // finds it.
    Channel& channel = *client->channels.at(topic);
    const QString joinRef = channel.joinRef;
    // Sends the stored answer and empties it along with its ref.
    send(client, topic, "phx_reply", std::exchange(channel.joinReply, {}), std::exchange(channel.joinReplyRef, {}),
         joinRef);
    // The system message follows the reply: ok, or every binding error joined with "; ".
    if (errors.isEmpty())
        send(client, topic, "system",
             systemPayload(channelName(topic), "postgres_changes", "Subscribed to PostgreSQL", "ok"), QString(),
             joinRef);
    else
        send(client, topic, "system", systemPayload(channelName(topic), "postgres_changes", errors.join("; "), "error"),
             QString(), joinRef);
}

void RealtimeService::onDeliveries(const QList<Delivery>& deliveries) {
    // A send is started only when the outbox was empty; otherwise sendSome is already scheduled
    // and reaches the new deliveries after the older ones, keeping their order.
    const bool idle = m_outbox.empty();
    m_outbox.insert(m_outbox.end(), deliveries.begin(), deliveries.end());
    if (idle)
        sendSome();
}

void RealtimeService::sendSome() {
    // A burst for many subscribers goes out in slices, so connections
    // waiting on this loop are taken in between. Every distinct frame is
    // encoded once per slice and its bytes written to each client it is for.
    constexpr int kFramesPerTurn = 1000;
    QHash<FrameKey, QByteArray> frames;
    for (int sent = 0; sent < kFramesPerTurn && !m_outbox.empty(); ++sent) {
        const Delivery delivery = std::move(m_outbox.front());
        m_outbox.pop_front();
        const auto found = m_channelsById.constFind(delivery.channel);
        // Deliveries for channels left or replaced in the meantime are dropped.
        if (found == m_channelsById.constEnd())
            continue;
        Client* client = found->first;
        const QString& topic = found->second;
        const QString& joinRef = client->channels.at(topic)->joinRef;
        // The join ref is only part of the key for arrays, since object frames do not carry it.
        // E.g. 500 object-mode clients on one topic with one payload share a single encoded frame.
        FrameKey key{delivery.payload, client->arrays, topic, client->arrays ? joinRef : QString()};
        auto frame = frames.constFind(key);
        if (frame == frames.constEnd())
            frame = frames.insert(key, textFrame(message(client, topic, "postgres_changes", delivery.payload,
                                                         QString(), joinRef)));
        write(client, *frame);
    }
    if (!m_outbox.empty())
        QTimer::singleShot(0, this, &RealtimeService::sendSome);
}

void RealtimeService::leave(Client* client, const Push& push) {
    // Only called by onFrame after it found the topic, so the iterator is valid.
    const auto it = client->channels.find(push.topic);
    const QString joinRef = it->second->joinRef;
    forget(*it->second);
    client->channels.erase(it);
    send(client, push.topic, "phx_reply", replyPayload("ok", "{}"), push.ref, push.joinRef);
    // The close uses the channel's own join ref as both ref and join ref.
    send(client, push.topic, "phx_close", "{}", joinRef, joinRef);
}

void RealtimeService::refreshToken(Client* client, Channel* channel, const QJsonObject& payload) {
    const QByteArray token = payload.value("access_token").toString().toUtf8();
    // A refused token closes the channel instead of keeping the old claims.
    if (const auto refusal = authorize(client, channel, token)) {
        closeChannel(client, channel->topic, *refusal);
        return;
    }
    // authorize has already replaced role, claims and expiry timer; the engine is told only about
    // channels it holds bindings for.
    if (channel->hasBindings)
        QMetaObject::invokeMethod(
            m_engine,
            [engine = m_engine, id = channel->id, role = channel->role, claims = channel->claims] {
                engine->reauthorize(id, role, claims);
            },
            Qt::QueuedConnection);
}

// topic is taken by value because callers may pass the channel's own topic, which erase() would
// free.
void RealtimeService::closeChannel(Client* client, QString topic, const QString& message) {
    const auto it = client->channels.find(topic);
    // A channel already closed or left is ignored.
    if (it == client->channels.end())
        return;
    const QString joinRef = it->second->joinRef;
    // The timer that may be calling us is deleted later, not under its own feet.
    if (it->second->expiry)
        it->second->expiry.release()->deleteLater();
    forget(*it->second);
    client->channels.erase(it);
    // An error system message, then phx_close, both with the channel's join ref.
    send(client, topic, "system", systemPayload(channelName(topic), "system", message, "error"), QString(), joinRef);
    send(client, topic, "phx_close", "{}", joinRef, joinRef);
}

} // namespace backend
