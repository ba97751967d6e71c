/*
 * Keeps one mutex-guarded State for the whole process. preload marks the read as started and hands
 * a reader to the global thread pool. The pooled task stores the certificates under the same
 * mutex, and loaded copies them out. The test reset bumps a generation number, so a task started
 * before the reset throws its result away.
 */
#include "platform/http/trusted_roots.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QThreadPool>

namespace http {
namespace {

struct State {
    QMutex mutex;
    bool started = false;
    std::optional<QList<QSslCertificate>> roots;
    TrustedRoots::Reader reader;
    int reads = 0;
    int generation = 0;  // a reset drops the result of a read still running
};

State& state() {
    static State s;
    return s;
}

} // namespace

void TrustedRoots::preload() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.started) return;
    s.started = true;
    // The reader is copied while the lock is held, so a reset during the read cannot change the
    // one that is running. An empty reader means the system CA store.
    const Reader reader = s.reader ? s.reader : Reader([] { return QSslConfiguration::systemCaCertificates(); });
    const int generation = s.generation;
    QThreadPool::globalInstance()->start([reader, generation] {
        // The slow read runs without the lock; only storing the result takes it.
        QList<QSslCertificate> roots = reader();
        State& s = state();
        QMutexLocker lock(&s.mutex);
        // Example: preload starts at generation 0 and a reset moves it to 1 before the read ends.
        // The task sees 0 != 1, drops its certificates and leaves reads at 0.
        if (generation != s.generation) return;
        ++s.reads;
        s.roots = std::move(roots);
    });
}

std::optional<QList<QSslCertificate>> TrustedRoots::loaded() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.roots;
}

void TrustedRoots::resetForTests(Reader reader) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    ++s.generation;
    // Clearing started lets the next preload begin a fresh read with the new reader.
    s.started = false;
    s.roots.reset();
    s.reads = 0;
    s.reader = std::move(reader);
}

int TrustedRoots::readsForTests() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.reads;
}

} // namespace http
