/*
 * A signal handler writes one byte into one end of a local socket pair. A QSocketNotifier on the
 * other end wakes the event loop thread, which reads the byte and calls QCoreApplication::quit.
 * All work beyond that single write happens outside the handler. On platforms other than Unix the
 * function does nothing.
 */
#include "platform/base/quit_signals.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace base {

namespace {
// Index 0 is written by the handler and index 1 is read by the notifier; -1 means setup has not
// happened.
int g_signalSocket[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    // Only async-signal-safe work here: the event loop reads the byte.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalSocket[0], &byte, 1);
}
} // namespace

void quitOnTerminationSignals() {
    // A second call does nothing. Without an application object, or if socketpair fails, nothing
    // is installed and the signals keep their default action.
    if (g_signalSocket[0] >= 0 || !QCoreApplication::instance()) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSocket) != 0) return;
    for (int fd : g_signalSocket) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(g_signalSocket[0], F_SETFL, O_NONBLOCK);
    // The notifier is parented to the application object and is deleted with it.
    auto* notifier = new QSocketNotifier(g_signalSocket[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(g_signalSocket[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls interrupted by these signals instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

} // namespace base

#else

namespace base {
void quitOnTerminationSignals() {}
} // namespace base

#endif
