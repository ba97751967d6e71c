#pragma once
// A thin libpq wrapper: one blocking connection (used by one thread at a
// time), statements with text parameters whose types PostgreSQL infers,
// several statements sent in one round trip (pipeline mode), and errors that
// keep the server's SQLSTATE, message, detail and hint.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace backend {

struct PgError : std::runtime_error {
    PgError(QByteArray sqlstate, QByteArray message, QByteArray detail = {}, QByteArray hint = {})
        : std::runtime_error(message.toStdString()), sqlstate(std::move(sqlstate)), message(std::move(message)),
          detail(std::move(detail)), hint(std::move(hint)) {}
    QByteArray sqlstate;
    QByteArray message;
    QByteArray detail;
    QByteArray hint;
    // The connection broke before the server answered anything of the
    // failed call, so nothing of it ran: the caller may try again.
    bool nothingRan = false;
};

using PgParam = std::optional<QByteArray>; // nullopt is SQL NULL
using PgParams = QList<PgParam>;

class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }
    // The value without a copy: valid while `owner()` (or this result) lives.
    QByteArray view(int row, int column) const;
    std::shared_ptr<const void> owner() const { return m_result; }
    qint64 affected() const;
    // The memory the result takes.
    size_t memorySize() const;

private:
    std::shared_ptr<pg_result> m_result;
};

struct PgStatement {
    QByteArray sql;
    PgParams params;
};

// The answer to one segment of a pipeline: a result per statement, or the
// error of the first statement that failed.
struct PgOutcome {
    QList<PgResult> results;
    std::optional<PgError> error;
};

// Lets another thread cancel what a connection runs for one request: the
// connection attaches itself while it works for the request, and `cancel()`
// (e.g. when the client has gone) stops the statement in flight and any that
// would follow.
class PgCancelToken {
public:
    void cancel();
    bool cancelled() const;

private:
    friend class PgConnection;
    void attach(pg_cancel* handle);
    void detach();

    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    pg_cancel* m_handle = nullptr;
};

// Where a pipeline sent without blocking stands.
enum class PgProgress { NeedsRead, NeedsWrite, Done };

class PgConnection {
public:
    explicit PgConnection(QByteArray conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects (again, after a broken connection, or one the server closed
    // while it sat idle) when needed; throws PgError.
    void ensureOpen();
    PgResult exec(const QByteArray& sql, const PgParams& params = {});
    // Sends every statement before reading any answer, so they cost one round
    // trip. Returns one result per statement, or throws the first error (the
    // statements after a failed one do not run; an open transaction is left
    // failed, for the caller to roll back).
    QList<PgResult> pipeline(const QList<PgStatement>& statements);
    // Several pipelines in one round trip, each ended by its own sync, so a
    // failed one does not stop the next. (A failed segment that began a
    // transaction leaves it failed: the next segment should begin with a
    // ROLLBACK, which is harmless when nothing is open.)
    QList<PgOutcome> pipelineSegments(const QList<QList<PgStatement>>& segments);
    // The same, step by step, for callers that wait on the socket themselves
    // (an event loop): `sendPipeline` puts the statements out, each
    // `advancePipeline` does what it can without blocking and says what it
    // waits for, and once it is done `finishPipeline` gives the outcomes.
    // All three throw PgError when the connection breaks (it is dropped).
    void sendPipeline(const QList<QList<PgStatement>>& segments);
    PgProgress advancePipeline();
    QList<PgOutcome> finishPipeline();
    // The socket while connected, else -1, and which connection it is (each
    // new one counts up: a new socket may have the number of an old one).
    int socket() const;
    quint64 generation() const { return m_generation; }
    // Reads what arrived while no statement ran (notices, or the server
    // closing the connection); false once the connection is unusable.
    bool drainIdle();
    // Closes the connection; the next statement opens a new one.
    void disconnect() { drop(); }
    // The owner watches the socket while the connection is idle and reads
    // what comes (`drainIdle`), so a connection the server closed is noticed
    // there, and `ensureOpen` need not look again before every statement.
    // Until the connection is replaced.
    void setWatchedWhileIdle(bool watched) { m_watchedWhileIdle = watched && m_conn; }

    // Best effort: rolls back whatever transaction is open.
    void rollbackQuietly();
    bool inTransaction() const;

    // Statements run from now on may be cancelled through `token` (none: no
    // longer). A cancelled token makes further statements fail at once.
    void setCancelToken(std::shared_ptr<PgCancelToken> token);
    const std::shared_ptr<PgCancelToken>& cancelToken() const { return m_token; }

    // Quoted by PostgreSQL's own rules.
    static QByteArray identifier(const QString& name);

private:
    struct PipelineState {
        QList<int> sizes; // statements per segment
        qsizetype segment = 0;
        int statement = 0;
        bool flushing = false;
        bool endingStatement = false; // the null result after a statement's answer is due
        bool answered = false;        // a statement has succeeded
        PgOutcome current;
        QList<PgOutcome> outcomes;
    };
    [[noreturn]] void failPipeline();
    void drop();
    void throwIfCancelled() const;
    PgError errorOf(pg_result* raw) const;

    QByteArray m_conninfo;
    pg_conn* m_conn = nullptr;
    pg_cancel* m_cancel = nullptr;
    std::shared_ptr<PgCancelToken> m_token;
    PipelineState m_pipeline;
    quint64 m_generation = 0;
    bool m_watchedWhileIdle = false;
};

// Attaches a cancel token to a connection for one scope.
class PgCancelScope {
public:
    PgCancelScope(PgConnection& db, std::shared_ptr<PgCancelToken> token) : m_db(db) {
        m_db.setCancelToken(std::move(token));
    }
    ~PgCancelScope() { m_db.setCancelToken(nullptr); }
    PgCancelScope(const PgCancelScope&) = delete;
    PgCancelScope& operator=(const PgCancelScope&) = delete;

private:
    PgConnection& m_db;
};

} // namespace backend
