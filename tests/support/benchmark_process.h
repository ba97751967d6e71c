#pragma once
// The benchmarks' own process: its Qt application, its resident memory, and
// the event loop drained so a step's painting and deferred deletes are done.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <clocale>

#include <unistd.h>

namespace testing_support {

// A benchmark program's application, set up as the tests' (offscreen, "C"
// numbers); run() runs the benchmarks named on the command line.
class BenchmarkApplication {
public:
    BenchmarkApplication(int& argc, char** argv) : m_argc(argc), m_argv(argv), m_app(offscreen(argc), argv) {
        QApplication::setApplicationName(QStringLiteral("tallowyn-benchmark"));
        std::setlocale(LC_NUMERIC, "C");
    }
    void run() {
        benchmark::Initialize(&m_argc, m_argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

private:
    static int& offscreen(int& argc) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
    int& m_argc;
    char** m_argv;
    QApplication m_app;
};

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
