/*
 * Keeps one mutex and one list of live ConsoleCapture objects, both created on first use so they
 * exist whatever the order of static setup. consolePrint writes and flushes the line and appends
 * it to every registered capture under that mutex, so a capture holds exactly the lines printed
 * between its constructor and destructor. Capture readers take the same lock and work on a copy.
 * The detail switch is a separate atomic flag, read without the lock.
 */
#include "platform/base/console.h"

#include <QMutex>
#include <QtGlobal>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace base {
namespace {
QMutex& consoleMutex() {
    static QMutex m;
    return m;
}
std::vector<ConsoleCapture*>& captures() {
    static std::vector<ConsoleCapture*> list;
    return list;
}
} // namespace

static std::atomic<bool>& detailSwitch() {
    // The environment is read once, on the first call; later changes to it are ignored, and only
    // setConsoleDetail changes the flag after that.
    static std::atomic<bool> on(qEnvironmentVariable("TALLOWYN_CONSOLE_DETAIL") == QLatin1String("1"));
    return on;
}

bool consoleDetailOn() { return detailSwitch().load(std::memory_order_relaxed); }

void setConsoleDetail(bool on) { detailSwitch().store(on); }

void consolePrint(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    // Holding the lock across the write and the appends keeps lines from different threads whole
    // on standard output, and gives every capture the same order as the terminal.
    QMutexLocker lock(&consoleMutex());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    for (ConsoleCapture* c : captures()) c->m_lines.append(line);
}

ConsoleCapture::ConsoleCapture() {
    QMutexLocker lock(&consoleMutex());
    captures().push_back(this);
}

ConsoleCapture::~ConsoleCapture() {
    QMutexLocker lock(&consoleMutex());
    auto& list = captures();
    // Unregisters this capture so consolePrint stops appending to it before its lines are
    // destroyed.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

QStringList ConsoleCapture::lines() const {
    QMutexLocker lock(&consoleMutex());
    return m_lines;
}

int ConsoleCapture::count(const QString& line) const {
    // lines() takes the lock and returns a copy, so counting runs on a snapshot without holding
    // the non-recursive mutex.
    const QStringList all = lines();
    return int(std::count(all.begin(), all.end(), line));
}

bool ConsoleCapture::contains(const QString& fragment) const {
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& l) { return l.contains(fragment); });
}

void ConsoleCapture::clear() {
    QMutexLocker lock(&consoleMutex());
    m_lines.clear();
}

} // namespace base
