#pragma once
// A database connection driven by the event loop of the thread that owns it:
// a coroutine sends a request's statements in one pipeline and is resumed on
// that thread when their answers are in, while the loop goes on serving
// other clients. One request at a time uses a connection.

#include "server/pg.h"

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <exception>

class QSocketNotifier;

namespace backend {

class PgLoopConnection : public QObject {
public:
    explicit PgLoopConnection(QByteArray conninfo, QObject* parent = nullptr);
    ~PgLoopConnection() override;

    // One result per statement, or throws the first error (PgError); as
    // PgConnection::pipeline, without blocking the thread.
    QCoro::Task<QList<PgResult>> pipeline(QList<PgStatement> statements);
    // Rolls back whatever transaction is open; never throws.
    QCoro::Task<> rollbackQuietly();
    // The connection itself, for cancel tokens and for opening it.
    PgConnection& connection() { return m_db; }

    // Between requests: a connection that took in a large answer is closed
    // (and opened again when next needed), so its input buffer, grown to the
    // answer's size, is not kept for good.
    void shedLargeBuffers();

    // Ends the statements in flight with an error and takes no more (the
    // loop is going away).
    void close();

private:
    struct Wait;
    void watch(PgProgress progress);
    void unwatch();
    void settle();
    void onReady();

    PgConnection m_db;
    QSocketNotifier* m_read = nullptr;
    QSocketNotifier* m_write = nullptr;
    quint64 m_generation = 0; // of the connection the notifiers watch
    PgProgress m_progress = PgProgress::Done;
    std::coroutine_handle<> m_waiting;
    std::exception_ptr m_error;
    bool m_closed = false;
    bool m_tookLargeAnswer = false;
};

} // namespace backend
