/*
 * Wraps libpq for the backend: PgResult owns a result and frees it with PQclear, PgCancelToken
 * lets another thread interrupt the statement in flight, and PgConnection opens or reopens its
 * connection on demand in ensureOpen before each use. Single statements go through exec. Batches
 * go through pipeline mode in a fixed order: sendPipeline queues every segment, advancePipeline is
 * called until it reports Done, waitSocket runs between those calls, and finishPipeline returns
 * one PgOutcome per segment. Failures are thrown as PgError with a SQLSTATE, and 08006 marks a
 * lost connection. nothingRan is set where no statement can have reached the server.
 */
#include "server/pg.h"

#include <libpq-fe.h>

#include <QVector>

#include <cerrno>
#include <poll.h>

namespace backend {

// PQclear runs when m_result lets go of the result. A null result reads as zero rows and columns.
PgResult::PgResult(pg_result* result) : m_result(result, PQclear) {}

int PgResult::rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
int PgResult::columns() const { return m_result ? PQnfields(m_result.get()) : 0; }

// A missing result or a row or column past the end counts as null, so value and view then return
// an empty array instead of reading past the result.
bool PgResult::isNull(int row, int column) const {
    return !m_result || row >= PQntuples(m_result.get()) || column >= PQnfields(m_result.get()) ||
           PQgetisnull(m_result.get(), row, column);
}

QByteArray PgResult::value(int row, int column) const {
    if (isNull(row, column))
        return {};
    // Copies the bytes with their length, so embedded zero bytes are kept.
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

size_t PgResult::memorySize() const { return m_result ? PQresultMemorySize(m_result.get()) : 0; }

// Copies nothing: the bytes stay valid only as long as this result's data is alive.
QByteArray PgResult::view(int row, int column) const {
    if (isNull(row, column))
        return {};
    return QByteArray::fromRawData(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

// PQcmdTuples gives the count as text, and gives an empty string for commands without one, which
// toLongLong turns into 0.
qint64 PgResult::affected() const {
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0;
}

// The flag is set first, so a statement started later fails in throwIfCancelled. PQcancel asks the
// server to stop the statement now running, and its error text is dropped.
void PgCancelToken::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_handle) {
        char error[256];
        PQcancel(m_handle, error, sizeof error);
    }
}

bool PgCancelToken::cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// attach and detach take the same mutex as cancel(), so cancel() never uses a handle that drop()
// is about to free.
void PgCancelToken::attach(pg_cancel* handle) {
    std::lock_guard lock(m_mutex);
    m_handle = handle;
}

void PgCancelToken::detach() {
    std::lock_guard lock(m_mutex);
    m_handle = nullptr;
}

namespace {

PgError lostConnection(pg_conn* conn, bool nothingRan) {
    QByteArray message = conn ? QByteArray(PQerrorMessage(conn)).trimmed() : QByteArray();
    if (message.isEmpty())
        message = "the connection to the database was lost";
    PgError error("08006", message);
    error.nothingRan = nothingRan;
    return error;
}

// Waits until the socket may be read (and, when `write`, written); false when
// the connection is unusable.
bool waitSocket(pg_conn* conn, bool write) {
    // A timeout of -1 waits without limit, and a poll interrupted by a signal (EINTR) is retried.
    pollfd pfd{PQsocket(conn), short(POLLIN | (write ? POLLOUT : 0)), 0};
    if (pfd.fd < 0)
        return false;
    while (::poll(&pfd, 1, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

PgConnection::PgConnection(QByteArray conninfo) : m_conninfo(std::move(conninfo)) {}

PgConnection::~PgConnection() { drop(); }

// The token is detached before PQfreeCancel, so a cancel() on another thread cannot reach the
// freed handle.
void PgConnection::drop() {
    m_watchedWhileIdle = false;
    if (m_token)
        m_token->detach();
    if (m_cancel)
        PQfreeCancel(m_cancel);
    m_cancel = nullptr;
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

void PgConnection::ensureOpen() {
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
        // A connection inside a transaction, or one flagged m_watchedWhileIdle, skips the liveness
        // probe below and is reused as it is.
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE || m_watchedWhileIdle)
            return;
        // An idle connection has nothing to read, unless the server closed
        // it (a restart): then it says so, and the socket is at its end,
        // which libpq notices on the read after the message.
        bool alive = true;
        // Makes at most four zero-timeout reads. Each read stops the loop if nothing is waiting,
        // or marks the connection dead if libpq reports it closed.
        for (int reads = 0; alive && reads < 4; ++reads) {
            pollfd pfd{PQsocket(m_conn), POLLIN, 0};
            if (::poll(&pfd, 1, 0) <= 0)
                break;
            alive = PQconsumeInput(m_conn) && PQstatus(m_conn) == CONNECTION_OK;
        }
        if (alive) {
            // Notifications that arrived while idle are freed and discarded.
            while (PGnotify* n = PQnotifies(m_conn))
                PQfreemem(n);
            return;
        }
    }
    // A new connection is opened. If it fails, the error has nothingRan set, because nothing was
    // sent.
    drop();
    m_conn = PQconnectdb(m_conninfo.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QByteArray message = QByteArray(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        PgError error("08006", message);
        error.nothingRan = true;
        throw error;
    }
    // m_generation counts each successful new connection.
    ++m_generation;
    PQsetClientEncoding(m_conn, "UTF8");
    // Server notices are dropped.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    // The cancel handle belongs to this connection, so a token attached earlier is pointed at the
    // new handle.
    m_cancel = PQgetCancel(m_conn);
    if (m_token)
        m_token->attach(m_cancel);
}

void PgConnection::setCancelToken(std::shared_ptr<PgCancelToken> token) {
    if (m_token)
        m_token->detach();
    m_token = std::move(token);
    if (m_token)
        m_token->attach(m_cancel);
}

// 57014 is the SQLSTATE the server uses for a cancelled statement.
void PgConnection::throwIfCancelled() const {
    if (m_token && m_token->cancelled())
        throw PgError("57014", "canceling statement due to user request");
}

// Falls back to the connection's error text when the result has no primary message, and to 08006
// when it has no SQLSTATE.
PgError PgConnection::errorOf(pg_result* raw) const {
    auto field = [raw](int code) {
        const char* v = PQresultErrorField(raw, code);
        return v ? QByteArray(v) : QByteArray();
    };
    PgError error(field(PG_DIAG_SQLSTATE), field(PG_DIAG_MESSAGE_PRIMARY), field(PG_DIAG_MESSAGE_DETAIL),
                  field(PG_DIAG_MESSAGE_HINT));
    if (error.message.isEmpty())
        error.message = QByteArray(PQerrorMessage(m_conn)).trimmed();
    if (error.sqlstate.isEmpty())
        error.sqlstate = "08006";
    return error;
}

PgResult PgConnection::exec(const QByteArray& sql, const PgParams& params) {
    throwIfCancelled();
    ensureOpen();
    QVector<const char*> values;
    QVector<int> lengths;
    for (const PgParam& p : params) {
        // A null PgParam is sent as SQL NULL. All parameters go as text with the server inferring
        // their types.
        values.append(p ? p->constData() : nullptr);
        lengths.append(p ? int(p->size()) : 0);
    }
    pg_result* raw = PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr, values.constData(),
                                  lengths.constData(), nullptr, 0);
    // The statement may have reached the server here, so nothingRan stays false. The connection is
    // dropped, and the next use reconnects.
    if (!raw || PQstatus(m_conn) != CONNECTION_OK) {
        const PgError error = lostConnection(m_conn, false);
        if (raw)
            PQclear(raw);
        drop();
        throw error;
    }
    const ExecStatusType status = PQresultStatus(raw);
    // Any other status counts as an error, including an empty query or COPY.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const PgError error = errorOf(raw);
        PQclear(raw);
        throw error;
    }
    return PgResult(raw);
}

QList<PgResult> PgConnection::pipeline(const QList<PgStatement>& statements) {
    // A single statement goes through exec and avoids pipeline mode. Otherwise everything forms
    // one segment, and that segment's first error is thrown.
    if (statements.size() == 1)
        return {exec(statements[0].sql, statements[0].params)};
    PgOutcome outcome = pipelineSegments({statements}).first();
    if (outcome.error)
        throw *outcome.error;
    return outcome.results;
}

QList<PgOutcome> PgConnection::pipelineSegments(const QList<QList<PgStatement>>& segments) {
    sendPipeline(segments);
    // Each pass either finishes or says whether it must send or only read. A socket that cannot be
    // waited on ends the pipeline as a lost connection.
    for (PgProgress progress; (progress = advancePipeline()) != PgProgress::Done;) {
        if (!waitSocket(m_conn, progress == PgProgress::NeedsWrite))
            failPipeline();
    }
    return finishPipeline();
}

void PgConnection::failPipeline() {
    // nothingRan holds only until some statement has answered successfully.
    const PgError error = lostConnection(m_conn, !m_pipeline.answered);
    m_pipeline = {};
    drop();
    throw error;
}

void PgConnection::sendPipeline(const QList<QList<PgStatement>>& segments) {
    throwIfCancelled();
    ensureOpen();
    // Non-blocking while statements go out, reading answers as they come,
    // so neither side can stall on a full socket buffer.
    if (!PQenterPipelineMode(m_conn) || PQsetnonblocking(m_conn, 1) != 0) {
        drop();
        throw lostConnection(nullptr, true);
    }
    m_pipeline = {};
    m_pipeline.sizes.reserve(segments.size());
    QVector<const char*> values;
    QVector<int> lengths;
    for (const QList<PgStatement>& segment : segments) {
        for (const PgStatement& statement : segment) {
            values.clear();
            lengths.clear();
            for (const PgParam& p : statement.params) {
                values.append(p ? p->constData() : nullptr);
                lengths.append(p ? int(p->size()) : 0);
            }
            if (!PQsendQueryParams(m_conn, statement.sql.constData(), int(statement.params.size()), nullptr,
                                   values.constData(), lengths.constData(), nullptr, 0))
                failPipeline();
        }
        // Each segment ends with a sync, so an error aborts only the rest of its own segment, and
        // later segments still run.
        if (!PQpipelineSync(m_conn))
            failPipeline();
        // sizes records how many answers advancePipeline must expect before each sync.
        m_pipeline.sizes.append(int(segment.size()));
    }
    m_pipeline.flushing = true;
}

// A resumable state machine over m_pipeline: it flushes the queued statements, then collects one
// answer per statement and one sync per segment. It returns when the socket must be waited on, so
// a call can stop and continue anywhere.
PgProgress PgConnection::advancePipeline() {
    PipelineState& p = m_pipeline;
    if (p.flushing) {
        const int flushed = PQflush(m_conn);
        if (flushed < 0)
            failPipeline();
        if (flushed > 0) {
            // Answers may come back while statements still go out.
            if (!PQconsumeInput(m_conn))
                failPipeline();
            return PgProgress::NeedsWrite;
        }
        p.flushing = false;
        // The statements have only just gone out: wait until the socket
        // has something, rather than pay for a read that finds nothing.
        // (Answers already taken in while sending are parsed by PQisBusy.)
        if (PQisBusy(m_conn))
            return PgProgress::NeedsRead;
    }
    while (p.segment < p.sizes.size()) {
        if (PQisBusy(m_conn)) {
            if (!PQconsumeInput(m_conn))
                failPipeline();
            if (PQisBusy(m_conn))
                return PgProgress::NeedsRead;
        }
        pg_result* raw = PQgetResult(m_conn);
        // Each statement's answer is followed by a null result. The statement counts as finished
        // only when that null arrives.
        if (p.endingStatement) {
            // Each statement's answer ends with a null result.
            if (raw) {
                PQclear(raw);
                continue;
            }
            p.endingStatement = false;
            ++p.statement;
            continue;
        }
        // While statements of this segment remain, a missing result or a broken connection ends
        // the pipeline.
        if (p.statement < p.sizes[p.segment]) {
            if (!raw || PQstatus(m_conn) != CONNECTION_OK) {
                if (raw)
                    PQclear(raw);
                failPipeline();
            }
            const ExecStatusType status = PQresultStatus(raw);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                p.current.results.append(PgResult(raw));
                p.answered = true; // from here on, something may have run
            } else {
                // Statements after an error come back as PGRES_PIPELINE_ABORTED. Only the
                // segment's first real error is kept, and an empty PgResult stands in for each
                // failed statement, so result i still matches statement i.
                if (status != PGRES_PIPELINE_ABORTED && !p.current.error) {
                    p.current.error = errorOf(raw);
                    // Terminated by a shutdown before its first statement
                    // answered: nothing of this pipeline ran.
                    if (!p.answered && p.current.error->sqlstate.startsWith("57P0"))
                        p.current.error->nothingRan = true;
                }
                PQclear(raw);
                p.current.results.append(PgResult());
            }
            p.endingStatement = true;
            continue;
        }
        // Once all statements have answered, the next result must be the segment's sync. Anything
        // else ends the pipeline.
        const bool synced = raw && PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
        if (raw)
            PQclear(raw);
        if (!synced)
            failPipeline();
        p.outcomes.append(std::move(p.current));
        p.current = PgOutcome();
        p.statement = 0;
        ++p.segment;
    }
    return PgProgress::Done;
}

QList<PgOutcome> PgConnection::finishPipeline() {
    QList<PgOutcome> outcomes = std::move(m_pipeline.outcomes);
    // The state is cleared before leaving pipeline mode, so a throw cannot leave stale counters
    // behind.
    m_pipeline = {};
    if (!PQexitPipelineMode(m_conn) || PQsetnonblocking(m_conn, 0) != 0) {
        const PgError error = lostConnection(m_conn, false);
        drop();
        throw error;
    }
    return outcomes;
}

// Reads whatever the idle connection holds and discards notifications. It returns false, after
// dropping the connection, once the server has closed it.
bool PgConnection::drainIdle() {
    if (!m_conn)
        return false;
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        drop();
        return false;
    }
    while (PGnotify* n = PQnotifies(m_conn))
        PQfreemem(n);
    return true;
}

int PgConnection::socket() const { return m_conn ? PQsocket(m_conn) : -1; }

bool PgConnection::inTransaction() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

// The ROLLBACK result is freed unread, and errors from it are ignored.
void PgConnection::rollbackQuietly() {
    if (inTransaction())
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

QByteArray PgConnection::identifier(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    // Quoting needs no server: PostgreSQL's rule is to double every quote.
    // (An invalid UTF-8 name cannot come from a QString.)
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    // Doubles each quote and wraps the name: a"b becomes "a""b".
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    // 22021 is the SQLSTATE for an invalid byte sequence. A zero byte would cut the identifier
    // short in the C string libpq receives.
    if (utf8.contains('\0'))
        throw PgError("22021", "invalid byte sequence: an identifier holds a zero byte");
    return out;
}

} // namespace backend
