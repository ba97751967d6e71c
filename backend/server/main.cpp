// The local stand-in backend. Serves on 127.0.0.1 until stopped; prints the
// URL and the anonymous key once it accepts requests.

#include "platform/base/console.h"
#include "server/backend.h"
#include "server/crypto.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    // Large buffers (bodies, answers, results) go back to the system when
    // freed, rather than staying in the allocator's pools as the threshold
    // for mapping them grows.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Fixing the mapping threshold also fixes the trim threshold at its
    // default of 128 KiB: every thread's heap would then be cut back (and
    // faulted in again) on nearly every request. Small buffers stay; large
    // ones are mapped and go back as above.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // Qt's own event dispatcher rather than GLib's: GLib wakes its loop
    // through an eventfd whenever a socket notifier is switched on or off,
    // which here happens several times for every request.
    qputenv("QT_NO_GLIB", "1");
    // A write to a socket or pipe whose reader has gone fails with EPIPE
    // rather than ending the server, from the start: not every write can say
    // so itself (libpq sends a query's cancel request with a plain send()),
    // and Qt's sockets ignore SIGPIPE only once they have written.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    backend::Settings settings;
    if (const auto error = backend::Settings::load(app.arguments().mid(1), settings)) {
        base::consolePrint(QStringLiteral("tallowyn-backend: ") + *error);
        return 2;
    }
    // Stop cleanly on Ctrl-C and SIGTERM.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    backend::Backend server(settings);
    QString error;
    if (!server.start(&error)) {
        base::consolePrint(QStringLiteral("tallowyn-backend: ") + error);
        return 1;
    }
    if (!server.pesapalUrl().isEmpty()) {
        base::consolePrint(QStringLiteral("PESAPAL_BASE_URL=") + server.pesapalUrl());
        // For the test suite, which alone drives the stand-in's controls.
        base::consolePrint(QStringLiteral("PESAPAL_CONTROL_TOKEN=") + server.pesapalControlToken());
    }
    base::consolePrint(QStringLiteral("SUPABASE_URL=") + server.url());
    base::consolePrint(QStringLiteral("SUPABASE_ANON_KEY=") +
                       QString::fromLatin1(backend::projectApiKey(settings.jwtSecret, QStringLiteral("anon"))));
    return app.exec();
}
