// Time from starting a program to its first top-level window being mapped on
// the X display, for the application (signed out, with an existing home whose
// local database was closed cleanly) and for an empty Qt Widgets window, in
// alternating rounds on the same display. Prints the median of each and
// their ratio. Run under an X server (xvfb-run -a).
#include "backend/fixture/local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <vector>

namespace {

constexpr int kRounds = 9;
constexpr int kTimeoutMs = 20000;

// Watches the root window for top-level windows being mapped.
class MapWatcher {
public:
    MapWatcher() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection)) throw std::runtime_error("no X display (run under xvfb-run -a)");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }

    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) std::free(event);
    }
    // Waits for the next top-level window mapped; false on time out.
    bool waitForMap(int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped) return true;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0) return false;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, int(std::min<qint64>(left, 100)));
        }
    }

private:
    xcb_connection_t* m_connection;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Starts `program`, returns the milliseconds until its first window is
// mapped, then ends it as the desktop does (SIGTERM) and waits for it.
double timeToFirstWindow(MapWatcher& watcher, const QString& program, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    watcher.drain();
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    if (!watcher.waitForMap(kTimeoutMs)) throw std::runtime_error("no window appeared");
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    process.terminate();
    if (!process.waitForFinished(kTimeoutMs)) process.kill();
    process.waitForFinished(kTimeoutMs);
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    try {
        auto& backend = testing_support::LocalBackend::instance();
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SUPABASE_URL"), backend.url());
        env.insert(QStringLiteral("SUPABASE_ANON_KEY"), backend.anonKey());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));

        MapWatcher watcher;
        // The first run makes the home (its local database), as a user's
        // first start did; it is not counted.
        timeToFirstWindow(watcher, QStringLiteral(TALLOWYN_APP_BINARY), env);

        std::vector<double> application, empty;
        for (int round = 0; round < kRounds; ++round) {
            empty.push_back(timeToFirstWindow(watcher, QStringLiteral(EMPTY_WINDOW_BINARY), env));
            application.push_back(timeToFirstWindow(watcher, QStringLiteral(TALLOWYN_APP_BINARY), env));
        }
        const double a = median(application), e = median(empty);
        std::printf("First window, median of %d rounds on one display\n", kRounds);
        std::printf("  empty Qt Widgets window      %8.1f ms\n", e);
        std::printf("  application (signed out)     %8.1f ms\n", a);
        std::printf("  ratio                        %8.1fx (goal: within 3x)\n", a / e);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "first_window_benchmark: %s\n", error.what());
        return 1;
    }
}
