#pragma once
// What the benchmarks read of their own process: its resident memory, and
// the event loop drained so a step's painting and deferred deletes are done.

#include <QApplication>
#include <QFile>

#include <unistd.h>

namespace testing_support {

// The process's resident memory now, in MB (0 where /proc is missing).
inline double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Runs what is posted (painting included) and the deletes put off meanwhile.
inline void drain() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testing_support
