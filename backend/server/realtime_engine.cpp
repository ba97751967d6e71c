#include "server/realtime_engine.h"

#include "server/json_writer.h"

#include <libpq-fe.h>

#include <QJsonDocument>
#include <QSocketNotifier>

namespace backend {

using namespace realtime;

namespace {

constexpr char kNotifyChannel[] = "realtime_row_changes";
constexpr char kTriggerName[] = "realtime_row_changes";
constexpr int kPollMs = 2000;
constexpr int kPresenceMs = 30000;
constexpr int kFetchRows = 500;
const QStringList kFilterOps = {"eq", "neq", "lt", "lte", "gt", "gte", "in"};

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

// The condition of a binding's filter on `t`, its value as parameter `$n`.
QByteArray filterCondition(const Filter& f, int n) {
    const QByteArray column = "t." + PgConnection::identifier(f.column);
    if (f.op == QLatin1String("in"))
        return column + " = ANY ($" + QByteArray::number(n) + ")";
    return column + ' ' + sqlOperator(f.op) + " $" + QByteArray::number(n);
}

QByteArray filterValue(const Filter& f) {
    return (f.op == QLatin1String("in") ? arrayLiteral(f.values) : f.values.value(0)).toUtf8();
}

// The database went away (or is going): nothing of the statement ran.
bool isConnectionLoss(const PgError& e) {
    return e.sqlstate.startsWith("08") || e.sqlstate.startsWith("57P");
}

bool matches(const Binding& binding, const QString& schema, const QString& table, const QString& type) {
    if (!binding.active || binding.schema != schema)
        return false;
    if (binding.table != QLatin1String("*") && binding.table != table)
        return false;
    const QString event = binding.event.toUpper();
    return event == QLatin1String("*") || event == type;
}

} // namespace

RealtimeEngine::RealtimeEngine(const Settings& settings, std::function<void(quint64, QStringList)> subscribed,
                               std::function<void(QList<Delivery>)> deliver)
    : m_settings(settings), m_subscribed(std::move(subscribed)), m_deliver(std::move(deliver)),
      m_db(settings.databaseConninfo) {
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(1000);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeEngine::connectListener);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &RealtimeEngine::readChanges);
    m_presence.setInterval(kPresenceMs);
    connect(&m_presence, &QTimer::timeout, this, &RealtimeEngine::markPresent);
}

RealtimeEngine::~RealtimeEngine() {
    delete m_notifier;
    if (m_listener)
        PQfinish(m_listener);
}

void RealtimeEngine::start() {
    markPresent();
    connectListener();
    m_poll.start();
    m_presence.start();
}

void RealtimeEngine::connectListener() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listener)
        PQfinish(m_listener);
    m_listener = PQconnectdb(m_settings.databaseConninfo.constData());
    PGresult* result = PQstatus(m_listener) == CONNECTION_OK
                           ? PQexec(m_listener, QByteArray("LISTEN ") + kNotifyChannel)
                           : nullptr;
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok) {
        PQfinish(m_listener);
        m_listener = nullptr;
        m_reconnect.start();
        return;
    }
    m_notifier = new QSocketNotifier(PQsocket(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RealtimeEngine::onNotification);
    // What was committed while nobody listened.
    readChanges();
}

void RealtimeEngine::onNotification() {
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
    bool woken = false;
    while (PGnotify* notify = PQnotifies(m_listener)) {
        PQfreemem(notify);
        woken = true;
    }
    if (woken)
        readChanges();
}

QList<PgStatement> RealtimeEngine::opening(const QByteArray& role, const QByteArray& claims) const {
    return {{"BEGIN READ ONLY", {}},
            {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
             "set_config('statement_timeout', $3, true)",
             {role, claims, QByteArray::number(m_settings.statementTimeoutMs)}}};
}

void RealtimeEngine::markPresent() {
    try {
        const QList<PgResult> results = m_db.pipeline(
            {{"BEGIN", {}},
             {"SET LOCAL ROLE service_role", {}},
             {"SELECT app_realtime.reader_present($1::xid8)::text", {QByteArray::number(m_horizon.value_or(0))}},
             {"COMMIT", {}}});
        if (!m_horizon) {
            // Start from now: what was committed before nobody subscribed to.
            m_horizon = results[2].value(0, 0).toULongLong();
            const QList<PgResult> pending = m_db.pipeline(
                {{"BEGIN READ ONLY", {}},
                 {"SET LOCAL ROLE service_role", {}},
                 {"SELECT c.id, c.xid::text FROM app_realtime.read_changes($1::xid8) c",
                  {QByteArray::number(*m_horizon)}},
                 {"COMMIT", {}}});
            for (int row = 0; row < pending[2].rows(); ++row)
                m_delivered.insert(pending[2].value(row, 0).toLongLong(), pending[2].value(row, 1).toULongLong());
        }
    } catch (const PgError&) {
        m_db.rollbackQuietly();
    }
}

void RealtimeEngine::readChanges() {
    if (!m_horizon) {
        markPresent();
        if (!m_horizon)
            return;
    }
    // One snapshot for the horizon and the rows: every transaction below
    // the horizon has ended, and its changes are among the rows.
    QList<Change> fresh;
    quint64 horizon = 0;
    try {
        QList<PgResult> results = m_db.pipeline(
            {{"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}},
             {"SET LOCAL ROLE service_role", {}},
             {"SELECT pg_snapshot_xmin(pg_current_snapshot())::text", {}},
             {"DECLARE pending NO SCROLL CURSOR FOR SELECT c.id, c.xid::text, c.payload "
              "FROM app_realtime.read_changes($1::xid8) c",
              {QByteArray::number(*m_horizon)}},
             {"FETCH " + QByteArray::number(kFetchRows) + " FROM pending", {}}});
        horizon = results[2].value(0, 0).toULongLong();
        PgResult page = results[4];
        while (true) {
            for (int row = 0; row < page.rows(); ++row) {
                const qint64 id = page.value(row, 0).toLongLong();
                if (m_delivered.contains(id))
                    continue;
                const QJsonObject object = QJsonDocument::fromJson(page.value(row, 2)).object();
                Change change;
                change.id = id;
                change.xid = page.value(row, 1).toULongLong();
                change.schema = object.value("schema").toString();
                change.table = object.value("table").toString();
                change.type = object.value("type").toString();
                change.commitTimestamp = object.value("commit_timestamp").toString();
                change.key = object.value("record").toObject();
                change.oldKey = object.value("old_record").toObject();
                fresh.append(change);
            }
            if (page.rows() < kFetchRows)
                break;
            page = m_db.exec("FETCH " + QByteArray::number(kFetchRows) + " FROM pending");
        }
        m_db.exec("COMMIT");
    } catch (const PgError&) {
        // Read again on the next wake-up.
        m_db.rollbackQuietly();
        return;
    }
    // A change counts as delivered once handed out; one that could not be
    // (the database went away meanwhile) holds the position back, so it and
    // those after it are read again.
    m_columns.clear();
    for (const Change& change : fresh) {
        if (!dispatch(change)) {
            horizon = std::min(horizon, change.xid);
            break;
        }
        m_delivered.insert(change.id, change.xid);
    }
    m_horizon = std::max(*m_horizon, horizon);
    for (auto it = m_delivered.begin(); it != m_delivered.end();) {
        if (it.value() < *m_horizon)
            it = m_delivered.erase(it);
        else
            ++it;
    }
}

std::pair<QByteArray, QStringList> RealtimeEngine::columnsFor(const Change& change, const QByteArray& role) {
    const QString key = change.schema + '\x1f' + change.table + '\x1f' + QString::fromUtf8(role);
    const auto cached = m_columns.constFind(key);
    if (cached != m_columns.constEnd())
        return *cached;
    std::pair<QByteArray, QStringList> out{"[]", {}};
    try {
        const PgResult result = m_db.exec(
            "SELECT a.attname, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "WHERE a.attrelid = to_regclass(format('%I.%I', $1::text, $2::text)) AND a.attnum > 0 "
            "AND NOT a.attisdropped AND has_column_privilege($3::name, a.attrelid, a.attnum, 'SELECT') "
            "ORDER BY a.attnum",
            {change.schema.toUtf8(), change.table.toUtf8(), role});
        QByteArray json = "[";
        for (int row = 0; row < result.rows(); ++row) {
            out.second.append(result.text(row, 0));
            json += (row ? "," : "") +
                    JsonWriter().add("name", result.text(row, 0)).add("type", result.text(row, 1)).finish();
        }
        out.first = json + "]";
    } catch (const PgError& e) {
        m_db.rollbackQuietly();
        if (isConnectionLoss(e))
            throw;
    }
    m_columns.insert(key, out);
    return out;
}

bool RealtimeEngine::dispatch(const Change& change) {
    if (change.schema.isEmpty() || change.table.isEmpty() || change.type.isEmpty())
        return true; // nothing anyone could subscribe to
    try {
        return dispatchOrThrow(change);
    } catch (const PgError&) {
        m_db.rollbackQuietly();
        return false;
    }
}

bool RealtimeEngine::dispatchOrThrow(const Change& change) {
    // Subscribers that share a role and claims see the same rows: one read
    // of the row for each such group.
    struct Member {
        quint64 channel;
        QList<const Binding*> bindings;
    };
    struct Group {
        QByteArray role;
        QByteArray claims;
        QList<Member> members;
    };
    QHash<QByteArray, Group> groups;
    QList<QByteArray> order;
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it) {
        Member member{it.key(), {}};
        for (const Binding& binding : it->bindings)
            if (matches(binding, change.schema, change.table, change.type))
                member.bindings.append(&binding);
        if (member.bindings.isEmpty())
            continue;
        const QByteArray key = it->role + '\0' + it->claims;
        auto group = groups.find(key);
        if (group == groups.end()) {
            group = groups.insert(key, Group{it->role, it->claims, {}});
            order.append(key);
        }
        group->members.append(member);
    }
    if (groups.isEmpty())
        return true;

    auto frame = [&](const QByteArray& columns, const QByteArray& record, const QList<qint64>& ids) {
        JsonWriter data;
        data.add("schema", change.schema)
            .add("table", change.table)
            .add("commit_timestamp", change.commitTimestamp)
            .add("type", change.type)
            .raw("columns", columns);
        if (change.type != QLatin1String("DELETE"))
            data.raw("record", record);
        if (change.type != QLatin1String("INSERT"))
            data.add("old_record", change.oldKey);
        data.raw("errors", "null");
        QByteArray idList = "[";
        for (qint64 id : ids)
            idList += (idList.size() > 1 ? "," : "") + QByteArray::number(id);
        return JsonWriter().raw("ids", idList + "]").raw("data", data.finish()).finish();
    };
    auto idsOf = [](const QList<const Binding*>& bindings, const QList<bool>& passed) {
        QList<qint64> ids;
        for (qsizetype i = 0; i < bindings.size(); ++i)
            if ((passed.isEmpty() || passed[i]) && !ids.contains(bindings[i]->id))
                ids.append(bindings[i]->id);
        return ids;
    };

    QList<Delivery> deliveries;
    if (change.type == QLatin1String("DELETE")) {
        // Deletes cannot be checked against row security: like the hosted
        // service, every subscriber of the table gets the old primary key and
        // filters do not apply.
        for (const QByteArray& key : order) {
            const Group& group = groups[key];
            const auto [columns, names] = columnsFor(change, group.role);
            if (names.isEmpty())
                continue; // the role may read nothing of this table
            for (const Member& member : group.members)
                deliveries.append({member.channel, frame(columns, {}, idsOf(member.bindings, {}))});
        }
        m_deliver(deliveries);
        return true;
    }
    if (change.key.isEmpty())
        return true;

    // One query per group: the row as the group may see it, and whether each
    // binding's filter passes; all groups in one round trip.
    const QByteArray target = PgConnection::identifier(change.schema) + '.' + PgConnection::identifier(change.table);
    QByteArray tKey;
    QByteArray rKey;
    for (auto it = change.key.begin(); it != change.key.end(); ++it) {
        const QByteArray column = PgConnection::identifier(it.key());
        tKey += (tKey.isEmpty() ? "t." : ", t.") + column;
        rKey += (rKey.isEmpty() ? "r." : ", r.") + column;
    }
    const QByteArray keyJson = QJsonDocument(change.key).toJson(QJsonDocument::Compact);
    struct Query {
        const Group* group;
        QByteArray columns;
        QList<std::pair<const Member*, const Binding*>> checks; // one boolean column each
    };
    QList<Query> queries;
    QList<QList<PgStatement>> segments;
    for (const QByteArray& key : order) {
        const Group& group = groups[key];
        const auto [columns, names] = columnsFor(change, group.role);
        if (names.isEmpty())
            continue;
        QByteArray selectList;
        for (const QString& name : names)
            selectList += (selectList.isEmpty() ? "t." : ", t.") + PgConnection::identifier(name);
        Query query{&group, columns, {}};
        PgParams params{keyJson};
        QByteArray conditions;
        for (const Member& member : group.members) {
            for (const Binding* binding : member.bindings) {
                query.checks.append({&member, binding});
                if (binding->filter) {
                    params.append(filterValue(*binding->filter));
                    conditions += ", coalesce(" + filterCondition(*binding->filter, int(params.size())) + ", false)";
                } else {
                    conditions += ", true";
                }
            }
        }
        const QByteArray sql = "SELECT (SELECT to_jsonb(s) FROM (SELECT " + selectList + ") s)::text" + conditions +
                               " FROM " + target + " t WHERE (" + tKey + ") = (SELECT " + rKey +
                               " FROM jsonb_populate_record(NULL::" + target + ", $1::jsonb) r)";
        QList<PgStatement> segment;
        if (!segments.isEmpty())
            segment.append(PgStatement{"ROLLBACK", {}}); // ends what a failed group before left open
        segment += opening(group.role, group.claims);
        segment.append(PgStatement{sql, params});
        segment.append(PgStatement{"COMMIT", {}});
        segments.append(segment);
        queries.append(query);
    }
    if (segments.isEmpty())
        return true;
    const QList<PgOutcome> outcomes = m_db.pipelineSegments(segments);
    m_db.rollbackQuietly();
    for (const PgOutcome& outcome : outcomes)
        if (outcome.error && isConnectionLoss(*outcome.error))
            return false; // all or nothing: read again later
    for (qsizetype q = 0; q < queries.size(); ++q) {
        const PgOutcome& outcome = outcomes[q];
        if (outcome.error)
            continue; // this group may not read the row (or its filters fail): nothing for it
        const PgResult& row = outcome.results[outcome.results.size() - 2];
        if (row.rows() != 1)
            continue; // hidden by the group's policies, or gone meanwhile
        const QByteArray record = row.value(0, 0);
        QHash<const Member*, QList<qint64>> passed;
        QList<const Member*> members;
        for (qsizetype c = 0; c < queries[q].checks.size(); ++c) {
            if (row.value(0, int(c) + 1) != "t")
                continue;
            const auto [member, binding] = queries[q].checks[c];
            if (!passed.contains(member))
                members.append(member);
            QList<qint64>& ids = passed[member];
            if (!ids.contains(binding->id))
                ids.append(binding->id);
        }
        for (const Member* member : members)
            deliveries.append({member->channel, frame(queries[q].columns, record, passed[member])});
    }
    if (!deliveries.isEmpty())
        m_deliver(deliveries);
    return true;
}

void RealtimeEngine::subscribe(quint64 channel, Subscription subscription) {
    QStringList errors;
    for (Binding& binding : subscription.bindings) {
        const auto error = checkBinding(subscription, binding);
        binding.active = !error;
        if (error)
            errors.append(*error);
    }
    m_subscriptions.insert(channel, std::move(subscription));
    m_subscribed(channel, errors);
}

void RealtimeEngine::reauthorize(quint64 channel, QByteArray role, QByteArray claims) {
    const auto it = m_subscriptions.find(channel);
    if (it == m_subscriptions.end())
        return;
    it->role = std::move(role);
    it->claims = std::move(claims);
}

void RealtimeEngine::unsubscribe(quint64 channel) { m_subscriptions.remove(channel); }

std::optional<QString> RealtimeEngine::checkBinding(const Subscription& subscription, const Binding& binding) {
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
        const QByteArray target = PgConnection::identifier(binding.schema) + '.' + PgConnection::identifier(binding.table);
        m_db.pipeline(opening(subscription.role, subscription.claims) +
                      QList<PgStatement>{{"SELECT 1 FROM " + target + " t WHERE false AND " + filterCondition(f, 1),
                                          {filterValue(f)}},
                                         {"COMMIT", {}}});
        return std::nullopt;
    } catch (const PgError& e) {
        m_db.rollbackQuietly();
        return QStringLiteral("Error parsing `filter` params: ") + QString::fromUtf8(e.message);
    }
}

} // namespace backend
