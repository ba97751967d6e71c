#include "server/realtime_service.h"

#include "server/crypto.h"
#include "server/json_writer.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace backend {

namespace {

constexpr char kNotifyChannel[] = "realtime_row_changes";
constexpr char kTriggerName[] = "realtime_row_changes";
constexpr int kIdleTimeoutMs = 60000;
constexpr qint64 kMaxTimerSeconds = 7 * 24 * 3600;
const QStringList kFilterOps = {"eq", "neq", "lt", "lte", "gt", "gte", "in"};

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
    return topic.startsWith(QLatin1String("realtime:")) ? topic.mid(9) : topic;
}

QString refText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

// "(a,b,\"c,d\")" -> a, b, c,d. Quoted items may escape with a backslash.
std::optional<QStringList> splitList(const QString& text) {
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
            items.append(wasQuoted ? current : current.trimmed());
            current.clear();
            wasQuoted = false;
        } else {
            current += c;
        }
    }
    if (quoted)
        return std::nullopt;
    items.append(wasQuoted ? current : current.trimmed());
    if (items.size() > 100)
        return std::nullopt;
    return items;
}

QString arrayLiteral(const QStringList& values) {
    QStringList quoted;
    for (QString v : values) {
        v.replace(QLatin1String("\\"), QLatin1String("\\\\"));
        v.replace(QLatin1String("\""), QLatin1String("\\\""));
        quoted.append(QLatin1Char('"') + v + QLatin1Char('"'));
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

QByteArray sqlOperator(const QString& op) {
    if (op == "eq") return "=";
    if (op == "neq") return "<>";
    if (op == "lt") return "<";
    if (op == "lte") return "<=";
    if (op == "gt") return ">";
    return ">=";
}

} // namespace

struct RealtimeService::Change {
    QString schema;
    QString table;
    QString type;
    QString commitTimestamp;
    QJsonObject key;     // primary key of the new row (INSERT, UPDATE)
    QJsonObject oldKey;  // primary key of the old row (UPDATE, DELETE)
    // Column lists per role, read once per change.
    mutable std::map<QByteArray, std::pair<QByteArray, QStringList>> columns;
};

RealtimeService::RealtimeService(PgConnection& db, const Settings& settings, QObject* parent)
    : QObject(parent), m_db(db), m_settings(settings),
      m_server(new QWebSocketServer(QStringLiteral("realtime"), QWebSocketServer::NonSecureMode, this)) {
    connect(m_server, &QWebSocketServer::newConnection, this, &RealtimeService::onNewConnection);
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(1000);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeService::connectListener);
}

RealtimeService::~RealtimeService() {
    delete m_notifier;
    if (m_listener)
        PQfinish(m_listener);
    // Sockets closing as they are deleted must not call back into us.
    for (const auto& [socket, client] : m_clients)
        socket->disconnect(this);
    m_clients.clear();
}

bool RealtimeService::start(QString* error) {
    connectListener();
    if (!m_listener) {
        *error = QStringLiteral("cannot listen for row changes");
        return false;
    }
    return true;
}

void RealtimeService::connectListener() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listener)
        PQfinish(m_listener);
    m_listener = PQconnectdb(m_settings.databaseConninfo.constData());
    if (PQstatus(m_listener) != CONNECTION_OK) {
        PQfinish(m_listener);
        m_listener = nullptr;
        m_reconnect.start();
        return;
    }
    PGresult* result = PQexec(m_listener, QByteArray("LISTEN ") + kNotifyChannel);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok) {
        PQfinish(m_listener);
        m_listener = nullptr;
        m_reconnect.start();
        return;
    }
    m_notifier = new QSocketNotifier(PQsocket(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RealtimeService::onNotification);
}

std::optional<HttpResponse> RealtimeService::checkUpgrade(const HttpRequest& request) const {
    const QString vsn = request.queryValue(QStringLiteral("vsn"));
    if (!vsn.isEmpty() && vsn != QLatin1String("1.0.0"))
        return HttpResponse::json(400, R"({"message":"Only the serializer vsn 1.0.0 is supported"})");
    return std::nullopt;
}

void RealtimeService::accept(QTcpSocket* socket) { m_server->handleConnection(socket); }

void RealtimeService::onNewConnection() {
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        auto client = std::make_unique<Client>();
        client->socket = socket;
        socket->setParent(this);
        const QUrlQuery query(socket->requestUrl());
        client->apiKey = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
        if (client->apiKey.isEmpty())
            client->apiKey = socket->request().rawHeader("x-api-key");
        if (client->apiKey.isEmpty())
            client->apiKey = socket->request().rawHeader("apikey");
        client->idle = std::make_unique<QTimer>();
        client->idle->setSingleShot(true);
        client->idle->setInterval(kIdleTimeoutMs);
        connect(client->idle.get(), &QTimer::timeout, socket, [socket] { socket->close(); });
        client->idle->start();
        Client* raw = client.get();
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, raw](const QString& text) { onFrame(raw, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropClient(socket); });
        m_clients.emplace(socket, std::move(client));
    }
}

void RealtimeService::dropClient(QWebSocket* socket) {
    const auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    m_clients.erase(it);
    socket->deleteLater();
}

void RealtimeService::send(Client* client, const QString& topic, const QString& event, const QByteArray& payload,
                           const QString& ref) {
    const QByteArray frame = JsonWriter()
                                 .add("topic", topic)
                                 .add("event", event)
                                 .raw("payload", payload)
                                 .raw("ref", ref.isNull() ? QByteArray("null") : jsonText(ref))
                                 .finish();
    client->socket->sendTextMessage(QString::fromUtf8(frame));
}

void RealtimeService::onFrame(Client* client, const QString& text) {
    client->idle->start();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject frame = doc.object();
    const QString topic = frame.value("topic").toString();
    const QString event = frame.value("event").toString();
    const QJsonObject payload = frame.value("payload").toObject();
    QString ref = refText(frame.value("ref"));
    if (ref.isNull())
        ref = QString(""); // a push without ref still gets a reply with an empty one
    const QString joinRef = refText(frame.value("join_ref"));

    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("heartbeat"))
            send(client, topic, "phx_reply", replyPayload("ok", "{}"), ref);
        return;
    }
    if (event == QLatin1String("phx_join")) {
        join(client, topic, payload, ref, joinRef.isEmpty() ? ref : joinRef);
        return;
    }
    const auto it = client->channels.find(topic);
    if (it == client->channels.end()) {
        send(client, topic, "phx_reply", replyPayload("error", R"({"reason":"unmatched topic"})"), ref);
        return;
    }
    if (event == QLatin1String("phx_leave"))
        leave(client, topic, ref);
    else if (event == QLatin1String("access_token"))
        refreshToken(client, it->second.get(), payload);
    // Broadcast and presence are not served; their pushes are ignored.
}

std::optional<QString> RealtimeService::authorize(Channel* channel, const QByteArray& token, Client* client) {
    const JwtCheck check = verifyJwt(token, m_settings.jwtSecret);
    if (check.error == JwtError::Expired) {
        const qint64 ago = QDateTime::currentSecsSinceEpoch() - qint64(check.claims.value("exp").toDouble());
        return QStringLiteral("Token has expired %1 seconds ago").arg(ago);
    }
    if (!check.ok())
        return QStringLiteral("The token provided is not a valid JWT");
    const QString role = check.claims.value("role").toString();
    if (role.isEmpty() || !check.claims.value("exp").isDouble())
        return QStringLiteral("Fields `role` and `exp` are required in JWT");
    if (role != "anon" && role != "authenticated" && role != "service_role")
        return QStringLiteral("The token's role may not subscribe");
    channel->role = role.toUtf8();
    channel->claims = QJsonDocument(check.claims).toJson(QJsonDocument::Compact);

    // The channel ends when its token does, unless a fresh one arrives first.
    channel->expiresAt = qint64(check.claims.value("exp").toDouble());
    channel->expiry = std::make_unique<QTimer>();
    channel->expiry->setSingleShot(true);
    const QString topic = channel->topic;
    QTimer* timer = channel->expiry.get();
    const qint64 expiresAt = channel->expiresAt;
    connect(timer, &QTimer::timeout, this, [this, client, topic, timer, expiresAt] {
        const qint64 left = expiresAt - QDateTime::currentSecsSinceEpoch();
        if (left > 0) {
            // Long-lived keys outlast what one timer can wait.
            timer->start(std::chrono::seconds(std::min<qint64>(left, kMaxTimerSeconds)));
            return;
        }
        closeChannel(client, topic, QStringLiteral("Token has expired %1 seconds ago").arg(-left));
    });
    const qint64 remaining = expiresAt - QDateTime::currentSecsSinceEpoch();
    timer->start(std::chrono::seconds(std::clamp<qint64>(remaining, 0, kMaxTimerSeconds)));
    return std::nullopt;
}

void RealtimeService::join(Client* client, const QString& topic, const QJsonObject& payload, const QString& ref,
                           const QString& joinRef) {
    if (!topic.startsWith(QLatin1String("realtime:"))) {
        send(client, topic, "phx_reply", replyPayload("error", R"({"reason":"unmatched topic"})"), ref);
        return;
    }
    auto channel = std::make_unique<Channel>();
    channel->topic = topic;
    channel->joinRef = joinRef;
    QByteArray token = payload.value("access_token").toString().toUtf8();
    if (token.isEmpty())
        token = client->apiKey;
    if (const auto refusal = authorize(channel.get(), token, client)) {
        send(client, topic, "phx_reply",
             replyPayload("error", JsonWriter().add("reason", *refusal).finish()), ref);
        return;
    }

    // Every binding is echoed exactly as sent, with its id.
    QByteArray echoes = "[";
    const QJsonArray requested = payload.value("config").toObject().value("postgres_changes").toArray();
    for (const QJsonValue& value : requested) {
        const QJsonObject spec = value.toObject();
        Binding binding;
        binding.event = spec.value("event").toString();
        binding.schema = spec.value("schema").toString();
        binding.table = spec.contains("table") ? spec.value("table").toString() : QStringLiteral("*");
        const QString filter = spec.value("filter").toString();
        binding.id = qint64(qHash(QStringList{binding.event, binding.schema, binding.table, filter}
                                      .join(QChar(0x1f)),
                                  0) &
                            0x7ffffff);
        if (!filter.isEmpty()) {
            Filter f;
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
        for (auto it = spec.begin(); it != spec.end(); ++it)
            if (!QStringList{"id", "event", "schema", "table", "filter"}.contains(it.key()))
                writer.add(it.key(), it.value());
        echoes += (echoes.size() > 1 ? "," : "") + writer.finish();
        channel->bindings.append(binding);
    }
    echoes += "]";

    // A second join of the same topic replaces the first.
    client->channels.erase(topic);
    Channel* raw = channel.get();
    client->channels.emplace(topic, std::move(channel));
    send(client, topic, "phx_reply", replyPayload("ok", JsonWriter().raw("postgres_changes", echoes).finish()), ref);

    if (raw->bindings.isEmpty())
        return;
    QStringList errors;
    for (Binding& binding : raw->bindings) {
        const auto error = checkBinding(*raw, binding);
        binding.active = !error;
        if (error)
            errors.append(*error);
    }
    if (errors.isEmpty())
        send(client, topic, "system",
             systemPayload(channelName(topic), "postgres_changes", "Subscribed to PostgreSQL", "ok"), QString());
    else
        send(client, topic, "system", systemPayload(channelName(topic), "postgres_changes", errors.join("; "), "error"),
             QString());
}

std::optional<QString> RealtimeService::checkBinding(const Channel& channel, const Binding& binding) {
    const QString unavailable =
        QStringLiteral("Unable to subscribe to changes with given parameters. Please check Realtime is enabled "
                       "for the given connect parameters: [event: %1, schema: %2, table: %3]")
            .arg(binding.event, binding.schema, binding.table);
    if (!QStringList{"*", "INSERT", "UPDATE", "DELETE"}.contains(binding.event.toUpper()) || binding.schema.isEmpty())
        return unavailable;
    if (binding.table == QLatin1String("*")) {
        if (binding.filter)
            return QStringLiteral("Error parsing `filter` params: a filter needs a table");
        return std::nullopt;
    }
    try {
        const PgResult table = m_db.exec(
            "SELECT c.oid, EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = c.oid AND tgname = $3) "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2",
            {binding.schema.toUtf8(), binding.table.toUtf8(), QByteArray(kTriggerName)});
        if (table.rows() != 1 || table.value(0, 1) != "t")
            return unavailable;
        if (!binding.filter)
            return std::nullopt;
        const Filter& f = *binding.filter;
        if (!kFilterOps.contains(f.op))
            return QStringLiteral("Error parsing `filter` params: %1 is not a supported filter").arg(f.op);
        const PgResult column = m_db.exec(
            "SELECT 1 FROM pg_attribute WHERE attrelid = $1::oid AND attname = $2 AND attnum > 0 AND NOT attisdropped",
            {table.value(0, 0), f.column.toUtf8()});
        if (column.rows() != 1)
            return QStringLiteral("Error parsing `filter` params: unknown column %1").arg(f.column);
        // The value must fit the column's type; tried under the subscriber's role.
        const QByteArray target = m_db.identifier(binding.schema) + '.' + m_db.identifier(binding.table);
        const QByteArray condition = f.op == QLatin1String("in")
                                         ? "t." + m_db.identifier(f.column) + " = ANY ($1)"
                                         : "t." + m_db.identifier(f.column) + ' ' + sqlOperator(f.op) + " $1";
        m_db.exec("BEGIN READ ONLY");
        m_db.exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                  {channel.role, channel.claims});
        m_db.exec("SELECT 1 FROM " + target + " t WHERE false AND " + condition,
                  {(f.op == QLatin1String("in") ? arrayLiteral(f.values) : f.values.value(0)).toUtf8()});
        m_db.exec("COMMIT");
        return std::nullopt;
    } catch (const PgError& e) {
        m_db.rollbackQuietly();
        return QStringLiteral("Error parsing `filter` params: ") + QString::fromUtf8(e.message);
    }
}

void RealtimeService::leave(Client* client, const QString& topic, const QString& ref) {
    const auto it = client->channels.find(topic);
    const QString joinRef = it->second->joinRef;
    client->channels.erase(it);
    send(client, topic, "phx_reply", replyPayload("ok", "{}"), ref);
    send(client, topic, "phx_close", "{}", joinRef);
}

void RealtimeService::refreshToken(Client* client, Channel* channel, const QJsonObject& payload) {
    const QByteArray token = payload.value("access_token").toString().toUtf8();
    if (const auto refusal = authorize(channel, token, client))
        closeChannel(client, channel->topic, *refusal);
}

void RealtimeService::closeChannel(Client* client, QString topic, const QString& message) {
    const auto it = client->channels.find(topic);
    if (it == client->channels.end())
        return;
    const QString joinRef = it->second->joinRef;
    // The timer that may be calling us is deleted later, not under its own feet.
    if (it->second->expiry)
        it->second->expiry.release()->deleteLater();
    client->channels.erase(it);
    send(client, topic, "system", systemPayload(channelName(topic), "system", message, "error"), QString());
    send(client, topic, "phx_close", "{}", joinRef);
}

void RealtimeService::onNotification() {
    if (!m_listener)
        return;
    if (!PQconsumeInput(m_listener)) {
        // The database went away: listen again once it is back.
        delete m_notifier;
        m_notifier = nullptr;
        PQfinish(m_listener);
        m_listener = nullptr;
        m_reconnect.start();
        return;
    }
    while (PGnotify* notify = PQnotifies(m_listener)) {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray(notify->extra)).object();
        PQfreemem(notify);
        Change change;
        change.schema = object.value("schema").toString();
        change.table = object.value("table").toString();
        change.type = object.value("type").toString();
        change.commitTimestamp = object.value("commit_timestamp").toString();
        change.key = object.value("record").toObject();
        change.oldKey = object.value("old_record").toObject();
        if (change.schema.isEmpty() || change.table.isEmpty() || change.type.isEmpty())
            continue;
        dispatch(change);
    }
}

void RealtimeService::dispatch(const Change& change) {
    // Sending never removes a client synchronously, but be safe about it.
    QList<QWebSocket*> sockets;
    for (const auto& [socket, client] : m_clients)
        sockets.append(socket);
    for (QWebSocket* socket : sockets) {
        const auto clientIt = m_clients.find(socket);
        if (clientIt == m_clients.end())
            continue;
        Client* client = clientIt->second.get();
        for (const auto& [topic, channel] : client->channels) {
            QList<const Binding*> matching;
            for (const Binding& binding : channel->bindings) {
                if (!binding.active || binding.schema != change.schema)
                    continue;
                if (binding.table != QLatin1String("*") && binding.table != change.table)
                    continue;
                const QString event = binding.event.toUpper();
                if (event != QLatin1String("*") && event != change.type)
                    continue;
                matching.append(&binding);
            }
            if (matching.isEmpty())
                continue;
            QList<qint64> ids;
            const auto data = changeFor(*channel, matching, change, &ids);
            if (!data || ids.isEmpty())
                continue;
            QByteArray idList = "[";
            for (qint64 id : ids)
                idList += (idList.size() > 1 ? "," : "") + QByteArray::number(id);
            idList += "]";
            send(client, topic, "postgres_changes", JsonWriter().raw("ids", idList).raw("data", *data).finish(),
                 QString());
        }
    }
}

QByteArray RealtimeService::columnsFor(const QByteArray& role, const Change& change) {
    const auto cached = change.columns.find(role);
    if (cached != change.columns.end())
        return cached->second.first;
    QByteArray json = "[]";
    QStringList names;
    try {
        const PgResult result = m_db.exec(
            "SELECT a.attname, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "WHERE a.attrelid = to_regclass(format('%I.%I', $1::text, $2::text)) AND a.attnum > 0 "
            "AND NOT a.attisdropped AND has_column_privilege($3::name, a.attrelid, a.attnum, 'SELECT') "
            "ORDER BY a.attnum",
            {change.schema.toUtf8(), change.table.toUtf8(), role});
        json = "[";
        for (int row = 0; row < result.rows(); ++row) {
            names.append(result.text(row, 0));
            json += (row ? "," : "") +
                    JsonWriter().add("name", result.text(row, 0)).add("type", result.text(row, 1)).finish();
        }
        json += "]";
    } catch (const PgError&) {
        m_db.rollbackQuietly();
    }
    change.columns[role] = {json, names};
    return json;
}

std::optional<QByteArray> RealtimeService::changeFor(const Channel& channel, const QList<const Binding*>& bindings,
                                                     const Change& change, QList<qint64>* ids) {
    const QByteArray columns = columnsFor(channel.role, change);
    const QStringList names = change.columns[channel.role].second;
    if (names.isEmpty())
        return std::nullopt; // the role may read nothing of this table

    JsonWriter data;
    data.add("schema", change.schema)
        .add("table", change.table)
        .add("commit_timestamp", change.commitTimestamp)
        .add("type", change.type)
        .raw("columns", columns);

    if (change.type == QLatin1String("DELETE")) {
        // Deletes cannot be checked against row security: like the hosted
        // service, every subscriber of the table gets the old primary key and
        // filters do not apply.
        for (const Binding* binding : bindings)
            if (!ids->contains(binding->id))
                ids->append(binding->id);
        data.add("old_record", change.oldKey).raw("errors", "null");
        return data.finish();
    }

    // Read the row again as the subscriber, once per distinct filter.
    try {
        const QByteArray target = m_db.identifier(change.schema) + '.' + m_db.identifier(change.table);
        QByteArray selectList;
        for (const QString& name : names)
            selectList += (selectList.isEmpty() ? "t." : ", t.") + m_db.identifier(name);
        QByteArray tKey;
        QByteArray rKey;
        for (auto it = change.key.begin(); it != change.key.end(); ++it) {
            const QByteArray column = m_db.identifier(it.key());
            tKey += (tKey.isEmpty() ? "t." : ", t.") + column;
            rKey += (rKey.isEmpty() ? "r." : ", r.") + column;
        }
        if (tKey.isEmpty())
            return std::nullopt;
        const QByteArray keyJson = QJsonDocument(change.key).toJson(QJsonDocument::Compact);
        const QByteArray base = "SELECT to_jsonb(s)::text FROM (SELECT " + selectList + " FROM " + target +
                                " t WHERE (" + tKey + ") = (SELECT " + rKey +
                                " FROM jsonb_populate_record(NULL::" + target + ", $1::jsonb) r)";

        m_db.exec("BEGIN READ ONLY");
        m_db.exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                  {channel.role, channel.claims});
        QByteArray record;
        for (const Binding* binding : bindings) {
            QByteArray sql = base;
            PgParams params{keyJson};
            if (binding->filter) {
                const Filter& f = *binding->filter;
                sql += " AND t." + m_db.identifier(f.column) +
                       (f.op == QLatin1String("in") ? QByteArray(" = ANY ($2)") : ' ' + sqlOperator(f.op) + " $2");
                params.append((f.op == QLatin1String("in") ? arrayLiteral(f.values) : f.values.value(0)).toUtf8());
            }
            sql += ") s";
            m_db.exec("SAVEPOINT binding");
            try {
                const PgResult result = m_db.exec(sql, params);
                m_db.exec("RELEASE SAVEPOINT binding");
                if (result.rows() == 1) {
                    record = result.value(0, 0);
                    if (!ids->contains(binding->id))
                        ids->append(binding->id);
                }
            } catch (const PgError&) {
                m_db.exec("ROLLBACK TO SAVEPOINT binding");
            }
        }
        m_db.exec("COMMIT");
        if (ids->isEmpty())
            return std::nullopt;
        data.raw("record", record);
        if (change.type == QLatin1String("UPDATE"))
            data.add("old_record", change.oldKey);
        data.raw("errors", "null");
        return data.finish();
    } catch (const PgError&) {
        m_db.rollbackQuietly();
        return std::nullopt;
    }
}

} // namespace backend
