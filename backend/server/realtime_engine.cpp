/*
 * Turns committed row changes into frames for subscribed channels. A separate listener connection
 * LISTENs for wake-ups, and a poll timer reads anyway, while a presence timer reports the horizon
 * to the database. `readChanges` reads the changes at or above the horizon in one snapshot and
 * skips ids already handed out. It passes the rest to `dispatch`: inserts and updates are grouped
 * by table and type, and `readBatch` checks each group against every reader's columns, policies
 * and filters in one call. Deletes go to every matching subscriber with the role's column list.
 * Statements run one at a time on the blocking `m_db` connection.
 */
#include "server/realtime_engine.h"

#include "server/json_writer.h"

#include <libpq-fe.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

namespace backend {

using namespace realtime;

namespace {

// The channel the listener LISTENs on; a notification only wakes a read, and its payload is freed
// unread.
constexpr char kNotifyChannel[] = "realtime_row_changes";
// A table accepts bindings only when it has a trigger of this name (see checkBinding).
constexpr char kTriggerName[] = "realtime_row_changes";
// Changes are read every 2 s even without a notification, so a wake-up missed while the listener
// reconnects is made good by the next poll.
constexpr int kPollMs = 2000;
constexpr int kPresenceMs = 30000;
// Rows per FETCH; a first page of this many rows makes the read start over page by page in one
// transaction.
constexpr int kFetchRows = 500;
// checkBinding rejects any other operator before filterCondition or sqlOperator sees it.
const QStringList kFilterOps = {"eq", "neq", "lt", "lte", "gt", "gte", "in"};

// Builds a PostgreSQL array literal with every element quoted, so commas, braces and spaces stay
// inside it: a and x"y give {"a","x\"y"}. Backslashes are doubled first, so those added before
// quotes are not doubled again.
QString arrayLiteral(const QStringList& values) {
    QStringList quoted;
    for (QString v : values) {
        v.replace(QLatin1String("\\"), QLatin1String("\\\\"));
        v.replace(QLatin1String("\""), QLatin1String("\\\""));
        quoted.append(QLatin1Char('"') + v + QLatin1Char('"'));
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Anything not matched falls through to >=, which is right only for gte, so only checked operators
// other than in may come here.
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
    // The in operator compares against one array parameter with = ANY, so its value must be an
    // array literal (see filterValue).
    if (f.op == QLatin1String("in"))
        return column + " = ANY ($" + QByteArray::number(n) + ")";
    return column + ' ' + sqlOperator(f.op) + " $" + QByteArray::number(n);
}

// For in, all values become one array literal; for any other operator only the first value is
// used.
QByteArray filterValue(const Filter& f) {
    return (f.op == QLatin1String("in") ? arrayLiteral(f.values) : f.values.value(0)).toUtf8();
}

// The database went away (or is going): nothing of the statement ran.
bool isConnectionLoss(const PgError& e) {
    // SQLSTATE class 08 is a connection exception, and 57P codes are shutdowns and similar
    // operator interventions.
    return e.sqlstate.startsWith("08") || e.sqlstate.startsWith("57P");
}

// The event is upper-cased before comparing, so a binding for insert matches an INSERT change,
// while the change's type is compared as given; inactive bindings never match.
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
    // A failed listener is retried once per failure, one second later.
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(1000);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeEngine::connectListener);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &RealtimeEngine::readChanges);
    m_presence.setInterval(kPresenceMs);
    connect(&m_presence, &QTimer::timeout, this, &RealtimeEngine::markPresent);
}

// The notifier is deleted before PQfinish closes the socket it watches.
RealtimeEngine::~RealtimeEngine() {
    delete m_notifier;
    if (m_listener)
        PQfinish(m_listener);
}

void RealtimeEngine::start() {
    // The horizon is set first, so connectListener's catch-up read has somewhere to start.
    markPresent();
    connectListener();
    m_poll.start();
    m_presence.start();
}

// Replaces any listener with a new libpq connection that only LISTENs, so m_db stays free for
// statements.
void RealtimeEngine::connectListener() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listener)
        PQfinish(m_listener);
    m_listener = PQconnectdb(m_settings.databaseConninfo.constData());
    // PQexec runs only on a connection that came up; a failed connect leaves result null and
    // counts as a failure below.
    PGresult* result = PQstatus(m_listener) == CONNECTION_OK
                           ? PQexec(m_listener, QByteArray("LISTEN ") + kNotifyChannel)
                           : nullptr;
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok) {
        PQfinish(m_listener);
        m_listener = nullptr;
        // Until the timer fires there is no listener, but the poll timer keeps reading changes.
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
    // PQconsumeInput fails on a broken connection; the listener is then torn down like a failed
    // connect.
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
    // Every pending notification is freed, and however many arrived they cause a single read,
    // which picks up all changes anyway.
    while (PGnotify* notify = PQnotifies(m_listener)) {
        PQfreemem(notify);
        woken = true;
    }
    if (woken)
        readChanges();
}

// Opens a read-only transaction under a subscriber's identity; set_config with true lasts until
// the transaction ends, so role, claims and timeout do not outlive it.
QList<PgStatement> RealtimeEngine::opening(const QByteArray& role, const QByteArray& claims) const {
    return {{"BEGIN READ ONLY", {}},
            {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
             "set_config('statement_timeout', $3, true)",
             {role, claims, QByteArray::number(m_settings.statementTimeoutMs)}}};
}

// Registers this reader with the database, passing the horizon (0 before one is known), and takes
// the first horizon from the answer.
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
            // Changes already present at that horizon are recorded as delivered, so the first
            // readChanges skips them instead of sending old changes.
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
        // On failure an unknown horizon stays unknown, and readChanges calls markPresent again
        // before it reads.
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
        const QList<PgStatement> opening{
            {"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}},
            {"SET LOCAL ROLE service_role", {}},
            {"SELECT pg_snapshot_xmin(pg_current_snapshot())::text", {}},
            {"DECLARE pending NO SCROLL CURSOR FOR SELECT c.id, c.xid::text, c.payload "
             "FROM app_realtime.read_changes($1::xid8) c",
             {QByteArray::number(*m_horizon)}},
            {"FETCH " + QByteArray::number(kFetchRows) + " FROM pending", {}}};
        // A read mostly finds less than a page: it ends its transaction in
        // the same round trip. A full page may have more behind it; then
        // everything is read again, page by page, in one snapshot.
        QList<PgResult> results = m_db.pipeline(opening + QList<PgStatement>{{"COMMIT", {}}});
        // A page of fewer than 500 rows is everything, and its round trip already committed. A
        // full page means that transaction and its cursor are gone, so the same statements are
        // sent again without COMMIT, in a new snapshot, and read to the end.
        const bool paged = results[4].rows() >= kFetchRows;
        if (paged)
            results = m_db.pipeline(opening);
        // results[2] holds the snapshot's xmin, the candidate horizon.
        horizon = results[2].value(0, 0).toULongLong();
        PgResult page = results[4];
        while (true) {
            for (int row = 0; row < page.rows(); ++row) {
                const qint64 id = page.value(row, 0).toLongLong();
                // A change handed out before (its id still kept above the horizon) is not sent
                // again.
                if (m_delivered.contains(id))
                    continue;
                // A payload that is not a JSON object yields empty fields, and dispatch skips
                // changes without schema, table or type.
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
            // Only the paged case gets here with the transaction still open: an unpaged page has
            // fewer than 500 rows and breaks out above.
            page = m_db.exec("FETCH " + QByteArray::number(kFetchRows) + " FROM pending");
        }
        if (paged)
            m_db.exec("COMMIT");
    } catch (const PgError&) {
        // Read again on the next wake-up.
        m_db.rollbackQuietly();
        return;
    }
    // Changes count as delivered once handed out; when they could not be
    // (the database went away meanwhile) nothing was handed out and the
    // position stays before them, so they are read again.
    m_shapes.clear();
    if (!fresh.isEmpty()) {
        if (dispatch(fresh)) {
            for (const Change& change : fresh)
                m_delivered.insert(change.id, change.xid);
        } else {
            // Example: snapshot xmin 120, old horizon 100, first undelivered change at xid 110;
            // horizon becomes 110, and the max below keeps 110, so the next read includes that
            // change.
            horizon = std::min(horizon, fresh.first().xid);
        }
    }
    m_horizon = std::max(*m_horizon, horizon);
    // Delivered ids below the new horizon are forgotten; those at or above it are kept so a later
    // read from this horizon does not send them twice.
    for (auto it = m_delivered.begin(); it != m_delivered.end();) {
        if (it.value() < *m_horizon)
            it = m_delivered.erase(it);
        else
            ++it;
    }
}

// Reads the readable columns of a table for each given role; the roles go as one name[] array
// literal.
PgStatement RealtimeEngine::shapeStatement(const QString& schema, const QString& table, const QList<QByteArray>& roles) {
    QStringList names;
    for (const QByteArray& role : roles)
        names.append(QString::fromUtf8(role));
    return {"SELECT s.reader, s.column_name, s.type_name, s.claims_matter::text "
            "FROM app_realtime.read_shapes($1, $2, $3::name[]) s",
            {schema.toUtf8(), table.toUtf8(), arrayLiteral(names).toUtf8()}};
}

// Groups rows by reader into one shape each, names in row order; columns grow as JSON text: after
// one row [A], after the next the closing bracket is dropped and ,B] appended, giving [A,B].
QHash<QByteArray, RealtimeEngine::ReadShape> RealtimeEngine::parseShapes(const PgResult& result) {
    QHash<QByteArray, ReadShape> shapes;
    for (int row = 0; row < result.rows(); ++row) {
        ReadShape& shape = shapes[result.value(row, 0)];
        shape.columns = shape.names.isEmpty() ? QByteArray("[") : shape.columns.chopped(1) + ',';
        shape.columns += JsonWriter().add("name", result.text(row, 1)).add("type", result.text(row, 2)).finish() + ']';
        shape.names.append(result.text(row, 1));
        // Set from every row, so the reader's last row decides.
        shape.claimsMatter = result.value(row, 3) != "false";
    }
    return shapes;
}

// Shapes for deletes, cached in m_shapes under schema, table and role for the current read.
RealtimeEngine::ReadShape RealtimeEngine::shapeFor(const Change& change, const QByteArray& role,
                                                  const QList<QByteArray>& roles) {
    const QString prefix = change.schema + '\x1f' + change.table + '\x1f';
    const auto cached = m_shapes.constFind(prefix + QString::fromUtf8(role));
    if (cached != m_shapes.constEnd())
        return *cached;
    // Every role of the audience that this read has no shape for yet, in one statement.
    QList<QByteArray> missing{role};
    for (const QByteArray& other : roles)
        if (!missing.contains(other) && !m_shapes.contains(prefix + QString::fromUtf8(other)))
            missing.append(other);
    QHash<QByteArray, ReadShape> read;
    try {
        const PgStatement statement = shapeStatement(change.schema, change.table, missing);
        read = parseShapes(m_db.exec(statement.sql, statement.params));
    } catch (const PgError& e) {
        m_db.rollbackQuietly();
        if (isConnectionLoss(e))
            throw;
    }
    for (const QByteArray& each : missing)
        m_shapes.insert(prefix + QString::fromUtf8(each), read.value(each));
    return read.value(role);
}

// Subscriptions with a binding that matches are grouped by identical role and claims, in
// subscription order. Each member keeps pointers to its bindings, valid only while m_subscriptions
// stays unchanged.
RealtimeEngine::Audience RealtimeEngine::audienceFor(const QString& schema, const QString& table,
                                                    const QString& type) const {
    Audience audience;
    QHash<QByteArray, qsizetype> index;
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it) {
        Member member{it.key(), {}};
        for (const Binding& binding : it->bindings)
            if (matches(binding, schema, table, type))
                member.bindings.append(&binding);
        if (member.bindings.isEmpty())
            continue;
        // Role and claims joined by a NUL byte form the group key.
        const QByteArray key = it->role + '\0' + it->claims;
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            found = index.insert(key, audience.size());
            audience.append(Group{it->role, it->claims, {}});
        }
        audience[*found].members.append(member);
    }
    return audience;
}

// The change's data object: a DELETE has no record and an INSERT no old_record; an UPDATE carries
// both, the old record being the change's old key.
QByteArray RealtimeEngine::changeData(const Change& change, const QByteArray& columns, const QByteArray& record) {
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
    return data.finish();
}

// One frame per member, listing its binding ids; members with the same id list share one payload,
// built once. Example: ids 3 and 7 give [3,7] and a payload with "ids":[3,7] and the data.
void RealtimeEngine::fanOut(const QByteArray& data, const QList<std::pair<quint64, QList<qint64>>>& members,
                            QList<Delivery>& out) {
    QHash<QByteArray, QByteArray> payloads; // ids -> payload, shared between members
    for (const auto& [channel, ids] : members) {
        QByteArray idList = "[";
        for (qint64 id : ids)
            idList += (idList.size() > 1 ? "," : "") + QByteArray::number(id);
        idList += ']';
        auto payload = payloads.find(idList);
        if (payload == payloads.end())
            payload = payloads.insert(idList, JsonWriter().raw("ids", idList).raw("data", data).finish());
        out.append({channel, *payload});
    }
}

// A PgError escaping the work (a lost connection in shapeFor) fails the whole dispatch. Nothing
// has been handed out yet, because m_deliver runs only at the end.
bool RealtimeEngine::dispatch(const QList<Change>& changes) {
    try {
        return dispatchOrThrow(changes);
    } catch (const PgError&) {
        m_db.rollbackQuietly();
        return false;
    }
}

bool RealtimeEngine::dispatchOrThrow(const QList<Change>& changes) {
    // The rows of inserts and updates are read in batches of one table and
    // one kind of change, every subscriber of the batch in the same call.
    QHash<qint64, QList<Delivery>> read; // change id -> its frames
    QHash<QString, QList<const Change*>> batches;
    QStringList batchOrder;
    for (const Change& change : changes) {
        // Changes without a key are never read, so they produce no frame; deletes are handled in
        // the second pass.
        if (change.schema.isEmpty() || change.table.isEmpty() || change.type == QLatin1String("DELETE") ||
            change.type.isEmpty() || change.key.isEmpty())
            continue;
        const QString batch = change.schema + '\x1f' + change.table + '\x1f' + change.type;
        if (!batches.contains(batch))
            batchOrder.append(batch);
        batches[batch].append(&change);
    }
    // A false from any batch returns before m_deliver runs, so either every change of this read is
    // handed out or none.
    for (const QString& batch : batchOrder)
        if (!readBatch(batches[batch], read))
            return false;

    QList<Delivery> deliveries;
    // Frames are assembled in change order: inserts and updates take what their batch read, and
    // deletes are built here.
    for (const Change& change : changes) {
        if (change.schema.isEmpty() || change.table.isEmpty() || change.type.isEmpty())
            continue; // nothing anyone could subscribe to
        if (change.type != QLatin1String("DELETE")) {
            deliveries += read.value(change.id);
            continue;
        }
        // Deletes cannot be checked against row security: like the hosted
        // service, every subscriber of the table gets the old primary key and
        // filters do not apply.
        const Audience audience = audienceFor(change.schema, change.table, change.type);
        QList<QByteArray> roles;
        for (const Group& group : audience)
            if (!roles.contains(group.role))
                roles.append(group.role);
        for (const Group& group : audience) {
            const ReadShape shape = shapeFor(change, group.role, roles);
            if (shape.names.isEmpty())
                continue; // the role may read nothing of this table
            QList<std::pair<quint64, QList<qint64>>> members;
            for (const Member& member : group.members) {
                QList<qint64> ids;
                for (const Binding* binding : member.bindings)
                    if (!ids.contains(binding->id))
                        ids.append(binding->id);
                members.append({member.channel, ids});
            }
            fanOut(changeData(change, shape.columns, {}), members, deliveries);
        }
    }
    if (!deliveries.isEmpty())
        m_deliver(deliveries);
    return true;
}

// Reads one batch's rows for every reader in a single visible_rows call and turns them into frames
// in `out`, keyed by change id. It returns false only on a lost connection.
bool RealtimeEngine::readBatch(const QList<const Change*>& batch, QHash<qint64, QList<Delivery>>& out) {
    const Change& first = *batch.first();
    const Audience audience = audienceFor(first.schema, first.table, first.type);
    if (audience.isEmpty())
        return true;
    QList<QByteArray> roles;
    for (const Group& group : audience)
        if (!roles.contains(group.role))
            roles.append(group.role);
    QJsonArray keys;
    for (const Change* change : batch)
        keys.append(change->key);
    const QByteArray target = PgConnection::identifier(first.schema) + '.' + PgConnection::identifier(first.table);
    const PgStatement shapeQuery = shapeStatement(first.schema, first.table, roles);
    // Shapes per role for this table, kept across reads and updated from every answer. A role not
    // yet learned has none, so its groups are left out of the first try.
    QHash<QByteArray, ReadShape>& known = m_batchShapes[first.schema + '\x1f' + first.table];

    // One entry per read the database makes: a role and claims, the readable
    // columns, and the distinct checks of its members' bindings (a check of
    // null always passes). Groups of a role whose rows do not depend on the
    // claims share one entry, read without anyone's claims.
    struct Use {
        const Member* member;
        const Binding* binding;
        qsizetype check;
    };
    struct Entry {
        QByteArray role;
        QByteArray claims;
        ReadShape shape;
        QJsonArray checks;
        QHash<QByteArray, qsizetype> checkIndex; // a check's JSON -> its place in `checks`
        QList<Use> uses;
    };
    // At most three tries. Each answer includes the current shapes, and a try that used different
    // shapes is read again. Example: an unlearned role is skipped, the answer brings its shape,
    // and the second try includes it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QList<Entry> entries;
        QHash<QByteArray, qsizetype> entryIndex; // role and claims -> entry
        for (const Group& group : audience) {
            ReadShape shape = known.value(group.role);
            if (shape.names.isEmpty())
                continue;
            // When a role's rows do not depend on claims, it is read with empty claims, so its
            // groups with different claims fold into one entry.
            const QByteArray claims = shape.claimsMatter ? group.claims : QByteArray();
            const QByteArray key = group.role + '\0' + claims;
            auto found = entryIndex.constFind(key);
            if (found == entryIndex.constEnd()) {
                found = entryIndex.insert(key, entries.size());
                entries.append(Entry{group.role, claims, std::move(shape), {}, {}, {}});
            }
            Entry& entry = entries[*found];
            for (const Member& member : group.members) {
                for (const Binding* binding : member.bindings) {
                    // A binding without a filter contributes a null check, shared by every such
                    // binding of the entry.
                    QJsonValue check = QJsonValue::Null;
                    if (binding->filter)
                        check = QJsonObject{{"column", binding->filter->column},
                                            {"op", binding->filter->op},
                                            {"values", QJsonArray::fromStringList(binding->filter->values)}};
                    // Checks are deduplicated by their JSON text, so bindings with the same filter
                    // share one place in the passed list.
                    const QByteArray checkKey = jsonText(check);
                    auto index = entry.checkIndex.constFind(checkKey);
                    if (index == entry.checkIndex.constEnd()) {
                        index = entry.checkIndex.insert(checkKey, entry.checks.size());
                        entry.checks.append(check);
                    }
                    entry.uses.append({&member, binding, *index});
                }
            }
        }
        // The order of this array defines subscriber_no in the answer, counted from 1.
        QByteArray subscribers = "[";
        for (const Entry& entry : entries)
            subscribers += (subscribers.size() > 1 ? "," : "") +
                           QJsonDocument(QJsonObject{{"role", QString::fromUtf8(entry.role)},
                                                     {"claims", QString::fromUtf8(entry.claims)},
                                                     {"columns", QJsonArray::fromStringList(entry.shape.names)},
                                                     {"checks", entry.checks}})
                               .toJson(QJsonDocument::Compact);
        subscribers += ']';

        // The rows read with the shapes known, and the shapes as they are now.
        QList<PgResult> results;
        try {
            // Shapes are read in the same transaction as the rows, so the comparison below tells
            // whether the rows match the current columns and policies.
            results = m_db.pipeline(
                {{"BEGIN READ ONLY", {}},
                 {"SELECT set_config('statement_timeout', $1, true)", {QByteArray::number(m_settings.statementTimeoutMs)}},
                 shapeQuery,
                 {"SELECT subscriber_no, key_no, row_json, passed::text "
                  "FROM app_realtime.visible_rows($1::regclass, $2::jsonb, $3::jsonb)",
                  {target, QJsonDocument(keys).toJson(QJsonDocument::Compact), subscribers}},
                 {"COMMIT", {}}});
        } catch (const PgError& e) {
            m_db.rollbackQuietly();
            if (isConnectionLoss(e))
                return false; // all or nothing: read again later
            return true;      // the table went away meanwhile, say: nobody sees these rows
        }
        const QHash<QByteArray, ReadShape> now = parseShapes(results[2]);
        bool same = true;
        for (const QByteArray& role : roles)
            same = same && now.value(role) == known.value(role);
        // Known shapes are replaced for every role, whether or not they changed.
        for (const QByteArray& role : roles)
            known.insert(role, now.value(role));
        if (!same)
            continue; // columns or policies changed since: read again with the new shapes

        const PgResult& rows = results[3];
        for (int row = 0; row < rows.rows(); ++row) {
            // subscriber_no and key_no are 1-based places in `entries` and in the batch; rows
            // outside them are ignored.
            const qsizetype index = rows.value(row, 0).toLongLong() - 1;
            const qsizetype key = rows.value(row, 1).toLongLong() - 1;
            if (index < 0 || index >= entries.size() || key < 0 || key >= batch.size())
                continue;
            const Entry& entry = entries[index];
            // "{t,f,...}": one letter per distinct check, in the order sent.
            const QByteArray passedText = rows.value(row, 3);
            // Example: {t,f,t} gives t, f, t. A check beyond the list reads as empty and counts as
            // failed.
            const QList<QByteArray> passed = passedText.mid(1, passedText.size() - 2).split(',');
            QHash<const Member*, qsizetype> memberIndex;
            QList<std::pair<quint64, QList<qint64>>> members; // channel, ids of the bindings that passed
            // Each member gets one frame per row, listing each binding whose check passed once.
            for (const Use& use : entry.uses) {
                if (passed.value(use.check) != "t")
                    continue;
                auto found = memberIndex.constFind(use.member);
                if (found == memberIndex.constEnd()) {
                    found = memberIndex.insert(use.member, members.size());
                    members.append({use.member->channel, QList<qint64>()});
                }
                QList<qint64>& ids = members[*found].second;
                if (!ids.contains(use.binding->id))
                    ids.append(use.binding->id);
            }
            const Change& change = *batch[key];
            // Frames go to the change's own list in `out`, which dispatchOrThrow then reads in
            // change order.
            fanOut(changeData(change, entry.shape.columns, rows.value(row, 2)), members, out[change.id]);
        }
        return true;
    }
    return true; // the shapes kept changing under us: nobody sees these rows
}

// Bindings that fail their check stay as inactive, so they never match a change; the callback gets
// one error text per failed binding.
void RealtimeEngine::subscribe(quint64 channel, Subscription subscription) {
    QStringList errors;
    for (Binding& binding : subscription.bindings) {
        const auto error = checkBinding(subscription, binding);
        binding.active = !error;
        if (error)
            errors.append(*error);
    }
    learnShapes(subscription);
    m_subscriptions.insert(channel, std::move(subscription));
    m_subscribed(channel, errors);
}

// Replaces the identity used for the channel's reads; bindings are not checked again and keep
// their active state.
void RealtimeEngine::reauthorize(quint64 channel, QByteArray role, QByteArray claims) {
    const auto it = m_subscriptions.find(channel);
    if (it == m_subscriptions.end())
        return;
    it->role = std::move(role);
    it->claims = std::move(claims);
    learnShapes(*it);
}

// Learns the shape of each concrete table for the subscription's role before the first change,
// once per table and role; wildcard-table bindings wait for a change.
void RealtimeEngine::learnShapes(const Subscription& subscription) {
    for (const Binding& binding : subscription.bindings) {
        if (!binding.active || binding.table == QLatin1String("*"))
            continue;
        QHash<QByteArray, ReadShape>& known = m_batchShapes[binding.schema + '\x1f' + binding.table];
        if (known.contains(subscription.role))
            continue;
        try {
            const PgStatement statement = shapeStatement(binding.schema, binding.table, {subscription.role});
            known.insert(subscription.role, parseShapes(m_db.exec(statement.sql, statement.params)).value(subscription.role));
        } catch (const PgError&) {
            m_db.rollbackQuietly(); // the first change reads them then
        }
    }
}

void RealtimeEngine::unsubscribe(quint64 channel) { m_subscriptions.remove(channel); }

// Returns an error text for a binding that cannot be served, or nullopt when it can.
std::optional<QString> RealtimeEngine::checkBinding(const Subscription& subscription, const Binding& binding) {
    const QString unavailable =
        QStringLiteral("Unable to subscribe to changes with given parameters. Please check Realtime is enabled "
                       "for the given connect parameters: [event: %1, schema: %2, table: %3]")
            .arg(binding.event, binding.schema, binding.table);
    if (!QStringList{"*", "INSERT", "UPDATE", "DELETE"}.contains(binding.event.toUpper()) || binding.schema.isEmpty())
        return unavailable;
    // A table wildcard needs no further check, but it may not carry a filter.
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
        // There must be exactly one relation of that name in the schema, and it must have the
        // trigger; otherwise the generic message is returned.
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
        // WHERE false reads no row, but the statement must still pass with the role's rights and
        // the value converted to the column's type.
        m_db.pipeline(opening(subscription.role, subscription.claims) +
                      QList<PgStatement>{{"SELECT 1 FROM " + target + " t WHERE false AND " + filterCondition(f, 1),
                                          {filterValue(f)}},
                                         {"COMMIT", {}}});
        return std::nullopt;
    } catch (const PgError& e) {
        // A failure may leave the read-only transaction from `opening` open, so it is rolled back;
        // the database's message becomes the subscriber's error.
        m_db.rollbackQuietly();
        return QStringLiteral("Error parsing `filter` params: ") + QString::fromUtf8(e.message);
    }
}

} // namespace backend
