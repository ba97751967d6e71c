/*
 * Keeps the video layer's process-wide state in one lazily built object behind one mutex: the
 * initialized flag, default options and source policy, and a count of live libmpv cores.
 * initialize checks the library once; coreStarted and coreFinished move the count, and
 * waitForAllClosed sleeps on a condition variable that coreFinished signals.
 */
#include "platform/media/media_layer.h"

#include "platform/media/mpv_library.h"

#include <QCoreApplication>


#include <clocale>
#include <condition_variable>
#include <mutex>

namespace media {

namespace {

struct LayerState {
    std::mutex mutex;
    std::condition_variable coresChanged;
    bool initialized = false;
    PlayerOptions options;
    SourcePolicy policy;
    int liveCores = 0;
};

LayerState& state() {
    static LayerState s;
    return s;
}

} // namespace

namespace detail {
void coreStarted() {
    std::lock_guard lock(state().mutex);
    ++state().liveCores;
}

// The count changes under the lock, but waiters are woken after it is released; notify_all lets
// each one recheck for zero.
void coreFinished() {
    {
        std::lock_guard lock(state().mutex);
        --state().liveCores;
    }
    state().coresChanged.notify_all();
}
} // namespace detail

void MediaLayer::prepareProcess() {
    // libmpv parses and prints numbers with the C library and needs the "C"
    // numeric locale in the whole process.
    std::setlocale(LC_NUMERIC, "C");
}

void MediaLayer::initialize() {
    // The lock is held through the whole check, so a concurrent caller waits and then returns
    // early; a throw leaves initialized false, and the next call tries again.
    std::lock_guard lock(state().mutex);
    if (state().initialized) return;

    prepareProcess();

    const unsigned long version = detail::mpv().client_api_version();
    // The major number (the upper 16 bits) must match and the whole value be no lower: built
    // against 2.1, a library at 2.3 passes, while 2.0 or 3.0 throws.
    if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16) || version < MPV_CLIENT_API_VERSION) {
        throw MediaLayerError(QStringLiteral("The video library has client API %1.%2; %3.%4 is needed")
                                  .arg(version >> 16)
                                  .arg(version & 0xffff)
                                  .arg(MPV_CLIENT_API_VERSION >> 16)
                                  .arg(MPV_CLIENT_API_VERSION & 0xffff));
    }
    mpv_handle* probe = detail::mpv().create();
    if (!probe) throw MediaLayerError(QStringLiteral("The video library cannot create a player"));
    detail::mpv().destroy(probe);
    state().initialized = true;
    // Cores still shutting down on their threads must not outlive the
    // application object.
    if (QCoreApplication::instance()) qAddPostRoutine([] { MediaLayer::waitForAllClosed(std::chrono::seconds(5)); });
}

bool MediaLayer::isInitialized() {
    std::lock_guard lock(state().mutex);
    return state().initialized;
}

PlayerOptions MediaLayer::defaultOptions() {
    std::lock_guard lock(state().mutex);
    return state().options;
}

void MediaLayer::setDefaultOptions(const PlayerOptions& options) {
    std::lock_guard lock(state().mutex);
    state().options = options;
}

SourcePolicy MediaLayer::defaultSourcePolicy() {
    std::lock_guard lock(state().mutex);
    return state().policy;
}

void MediaLayer::setDefaultSourcePolicy(const SourcePolicy& policy) {
    std::lock_guard lock(state().mutex);
    state().policy = policy;
}

int MediaLayer::liveCores() {
    std::lock_guard lock(state().mutex);
    return state().liveCores;
}

bool MediaLayer::waitForAllClosed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state().mutex);
    // Returns true as soon as the count is 0, at once if it already is, and false when the timeout
    // passes first.
    return state().coresChanged.wait_for(lock, timeout, [] { return state().liveCores == 0; });
}

} // namespace media
