#include "server/pg_loop.h"

#include <QSocketNotifier>

#include <libpq-fe.h>

#include <utility>

namespace backend {

namespace {
// Answers past this size leave the connection to be reopened after the request.
constexpr size_t kLargeAnswer = 1024 * 1024;
} // namespace

// Suspends the coroutine until the pipeline in flight is done (or failed).
struct PgLoopConnection::Wait {
    PgLoopConnection* connection;
    bool await_ready() const noexcept { return connection->m_error || connection->m_progress == PgProgress::Done; }
    bool await_suspend(std::coroutine_handle<> waiting) {
        if (connection->m_db.socket() < 0) { // nothing to wait on
            connection->m_error = std::make_exception_ptr(PgError("08006", "the connection to the database was lost"));
            return false;
        }
        connection->m_waiting = waiting;
        connection->watch(connection->m_progress);
        return true;
    }
    void await_resume() {
        if (connection->m_error)
            std::rethrow_exception(std::exchange(connection->m_error, nullptr));
    }
};

PgLoopConnection::PgLoopConnection(QByteArray conninfo, QObject* parent)
    : QObject(parent), m_db(std::move(conninfo)) {}

PgLoopConnection::~PgLoopConnection() { close(); }

void PgLoopConnection::close() {
    m_closed = true;
    unwatch();
    if (m_waiting) {
        m_error = std::make_exception_ptr(PgError("57P01", "the server is shutting down"));
        std::exchange(m_waiting, nullptr).resume();
    }
}

QCoro::Task<QList<PgResult>> PgLoopConnection::pipeline(QList<PgStatement> statements) {
    if (m_closed)
        throw PgError("57P01", "the server is shutting down");
    m_error = nullptr;
    try {
        m_db.sendPipeline({statements});
        m_progress = m_db.advancePipeline();
    } catch (...) {
        m_error = std::current_exception();
        settle();
    }
    co_await Wait{this};
    QList<PgOutcome> outcomes;
    try {
        outcomes = m_db.finishPipeline();
    } catch (...) {
        settle();
        throw;
    }
    for (const PgResult& result : outcomes.first().results)
        m_tookLargeAnswer = m_tookLargeAnswer || result.memorySize() > kLargeAnswer;
    if (outcomes.first().error)
        throw *outcomes.first().error;
    co_return std::move(outcomes.first().results);
}

QCoro::Task<> PgLoopConnection::rollbackQuietly() {
    if (!m_db.inTransaction() || m_closed)
        co_return;
    // A cancelled request (its client has gone) still ends its transaction.
    const std::shared_ptr<PgCancelToken> token = m_db.cancelToken();
    m_db.setCancelToken(nullptr);
    try {
        QList<PgStatement> rollback{PgStatement{"ROLLBACK", {}}};
        co_await pipeline(std::move(rollback));
    } catch (...) {
    }
    m_db.setCancelToken(token);
}

void PgLoopConnection::shedLargeBuffers() {
    if (!m_tookLargeAnswer || m_waiting || m_db.inTransaction())
        return;
    m_tookLargeAnswer = false;
    unwatch();
    m_db.disconnect();
}

void PgLoopConnection::watch(PgProgress progress) {
    const int socket = m_db.socket();
    if (socket < 0)
        return;
    if (!m_read) {
        m_read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        m_write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(m_read, &QSocketNotifier::activated, this, [this] { onReady(); });
        connect(m_write, &QSocketNotifier::activated, this, [this] { onReady(); });
    } else if (m_db.generation() != m_generation) {
        // A new connection (the last one was closed): the same notifiers
        // watch its socket.
        unwatch();
        m_read->setSocket(socket);
        m_write->setSocket(socket);
    }
    m_generation = m_db.generation();
    // Answers are read while statements still go out. The read notifier
    // stays on between requests (what comes then is drained).
    if (!m_read->isEnabled())
        m_read->setEnabled(true);
    m_db.setWatchedWhileIdle(true);
    const bool writing = progress == PgProgress::NeedsWrite;
    if (m_write->isEnabled() != writing)
        m_write->setEnabled(writing);
}

void PgLoopConnection::settle() {
    if (m_db.socket() < 0 || m_db.generation() != m_generation)
        unwatch(); // closed: nothing to watch until the next connection
    else if (m_write && m_write->isEnabled())
        m_write->setEnabled(false);
}

void PgLoopConnection::unwatch() {
    m_db.setWatchedWhileIdle(false);
    if (m_read)
        m_read->setEnabled(false);
    if (m_write)
        m_write->setEnabled(false);
}

void PgLoopConnection::onReady() {
    if (!m_waiting) {
        // Between requests: a notice, or the database closing the connection.
        if (!m_db.drainIdle())
            unwatch();
        return;
    }
    try {
        m_progress = m_db.advancePipeline();
        if (m_progress != PgProgress::Done) {
            watch(m_progress);
            return;
        }
    } catch (...) {
        m_error = std::current_exception();
    }
    settle();
    std::exchange(m_waiting, nullptr).resume();
}

} // namespace backend
