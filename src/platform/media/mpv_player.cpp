/*
 * Runs one libmpv player whose core lives on a detached thread while MpvPlayer mirrors its state
 * on the UI side. The constructor sets options on a fresh handle and starts Core::run. Core::run
 * initialises the core, subscribes to properties and the on_load hook, then sleeps on a condition
 * variable until libmpv's wakeup callback or a stop request arrives. Each drained event becomes a
 * queued call of an MpvPlayer slot through Core::post. The player buffers volume, pause and the
 * source until onReady, and PendingOpen completes a waiting open() when a load succeeds or fails.
 * The core stops once every holder of its CoreToken has let go.
 */
#include "platform/media/mpv_player.h"

#include "platform/media/mpv_library.h"

#include <QCoreApplication>
#include <QMetaObject>


#include <cmath>
#include <condition_variable>
#include <coroutine>
#include <exception>
#include <mutex>
#include <thread>

namespace media {

namespace detail {
void coreStarted();
void coreFinished();

namespace {
// Userdata ids for the observed properties; handleEvent tells the changes apart by property name,
// not by these ids.
enum Observed : uint64_t { TimePos = 1, Duration, Pause, Volume, EofReached };
// Reply userdata of the loadfile command only; every other async request passes 0, so command
// replies report nothing but a failed load.
constexpr uint64_t kLoadReply = 1;
// Userdata of the on_load hook; handleEvent does not check it, since only this one hook is added.
constexpr uint64_t kOnLoadHook = 1;
} // namespace

// What the player's thread shares with the UI side.
struct Core {
    // Created and configured by the MpvPlayer constructor, then initialised and destroyed by run
    // on the core's thread.
    mpv_handle* handle = nullptr;
    // A copy of the player's policy, so the core's thread checks sources without touching the
    // player.
    SourcePolicy policy;

    // Guards woken and stopping; both are set under it before notify, so a wakeup cannot slip
    // between run's predicate check and its wait.
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    bool stopping = false;
    QString refusedPath; // event thread only: what the on_load hook refused

    // Guards receiver, which both the player's destructor and the end of run clear; once it is
    // null, post sends nothing more.
    std::mutex receiverMutex;
    MpvPlayer* receiver = nullptr;

    // Runs fn(player) on the UI thread, unless the player is gone by then
    // (Qt drops events posted to a deleted object).
    template <typename F>
    void post(F fn) {
        // The lock is held across the post, so the check and the posting form one step against the
        // destructor clearing receiver.
        std::lock_guard lock(receiverMutex);
        if (!receiver) return;
        MpvPlayer* player = receiver;
        QMetaObject::invokeMethod(player, [player, fn] { fn(player); }, Qt::QueuedConnection);
    }

    // Called by ~CoreToken; run sees stopping at its next wait and leaves its loop even with
    // events still queued.
    void requestStop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
    }

    // libmpv's wakeup callback, which may run on a libmpv thread; it only sets a flag and wakes
    // run, which then reads the events itself.
    static void onWakeup(void* data) {
        auto* core = static_cast<Core*>(data);
        {
            std::lock_guard lock(core->mutex);
            core->woken = true;
        }
        core->wake.notify_one();
    }

    static void run(std::shared_ptr<Core> core);
    void handleEvent(const mpv_event& event);
};

// Dropped when neither the player nor a render context needs the core.
struct CoreToken {
    // Handed out as the type-erased token from coreToken(); the last owner to let go, the player
    // or a VideoSurface, stops the core's thread.
    std::shared_ptr<Core> core;
    ~CoreToken() { core->requestStop(); }
};

// State of one open() call, shared by the waiting coroutine and the player's m_open; an empty
// error means the load succeeded.
struct PendingOpen {
    bool done = false;
    QString error;
    std::coroutine_handle<> waiter;

    void settle(const QString& message) {
        // A second settle is ignored, e.g. when a failed command reply and a failed end of file
        // both report the same load.
        if (done) return;
        done = true;
        error = message;
        if (waiter) {
            auto h = waiter;
            waiter = nullptr;
            // Resume from the event loop, never from inside the caller (which
            // may be a destructor).
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); },
                                      Qt::QueuedConnection);
        }
    }

    // Holds a plain pointer: the awaiting coroutine owns the operation, and
    // GCC 12 mishandles awaiter temporaries with non-trivial destructors.
    struct Awaiter {
        PendingOpen* op;
        // If the open settled before co_await, the coroutine goes on without suspending.
        bool await_ready() const noexcept { return op->done; }
        void await_suspend(std::coroutine_handle<> h) { op->waiter = h; }
        void await_resume() const {
            // Turns a failure text into PlayerError inside the coroutine that awaited open().
            if (!op->error.isEmpty()) throw PlayerError(op->error);
        }
    };
};

void Core::run(std::shared_ptr<Core> core) {
    mpv_handle* h = core->handle;
    // mpv_initialize runs here rather than in the constructor, so the UI thread never waits for
    // the core to start; the options had to be set before this call.
    const int status = detail::mpv().initialize(h);
    if (status < 0) {
        const QString message = QStringLiteral("The video player could not start: ") +
                                QString::fromUtf8(detail::mpv().error_string(status));
        // m_ready is still false, so onFailure stores this message in m_failure and every later
        // open() throws it.
        core->post([message](MpvPlayer* p) {
            p->onFailure(message);
        });
    } else {
        detail::mpv().set_wakeup_callback(h, &Core::onWakeup, core.get());
        // Each change of these properties arrives as MPV_EVENT_PROPERTY_CHANGE and handleEvent
        // forwards it by name.
        detail::mpv().observe_property(h, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
        detail::mpv().observe_property(h, Duration, "duration", MPV_FORMAT_DOUBLE);
        detail::mpv().observe_property(h, Pause, "pause", MPV_FORMAT_FLAG);
        detail::mpv().observe_property(h, Volume, "volume", MPV_FORMAT_DOUBLE);
        detail::mpv().observe_property(h, EofReached, "eof-reached", MPV_FORMAT_FLAG);
        // Every file libmpv is about to open (also entries of a playlist it
        // found behind an allowed URL) passes the source policy first.
        detail::mpv().hook_add(h, kOnLoadHook, "on_load", 0);
        // onReady is posted only after the callback, observers and hook are in place, so handle()
        // hands out an initialised core.
        core->post([](MpvPlayer* p) {
            p->onReady();
        });

        {
            std::lock_guard lock(core->mutex);
            core->woken = true; // drain whatever arrived before the callback was set
        }
        for (;;) {
            {
                std::unique_lock lock(core->mutex);
                // Sleeps until the wakeup callback sets woken or requestStop sets stopping;
                // stopping wins even when events are pending.
                core->wake.wait(lock, [&] { return core->woken || core->stopping; });
                if (core->stopping) break;
                // Cleared before draining, so a wakeup that arrives during the drain makes the
                // next wait return at once.
                core->woken = false;
            }
            for (;;) {
                // A timeout of 0 returns MPV_EVENT_NONE at once when the queue is empty, which
                // ends this drain.
                mpv_event* event = detail::mpv().wait_event(h, 0);
                if (event->event_id == MPV_EVENT_NONE) break;
                core->handleEvent(*event);
            }
        }
        // The callback points at core, so it is removed before the handle is destroyed.
        detail::mpv().set_wakeup_callback(h, nullptr, nullptr);
    }
    {
        std::lock_guard lock(core->receiverMutex);
        core->receiver = nullptr;
    }
    // Also reached when initialize failed, because the handle from mpv_create must still be
    // destroyed.
    detail::mpv().terminate_destroy(h);
    coreFinished();
}

void Core::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    // The on_load hook holds up libmpv's opening of a file until hook_continue; the target it is
    // about to open is checked here.
    case MPV_EVENT_HOOK: {
        auto* hook = static_cast<mpv_event_hook*>(event.data);
        // Returns a string owned by libmpv, or null; it is copied into path and freed right away.
        char* target = detail::mpv().get_property_string(handle, "stream-open-filename");
        const QString path = target ? QString::fromUtf8(target) : QString();
        detail::mpv().free(target);
        if (!policy.allows(path)) {
            // Nothing is opened; the load ends with an error.
            detail::mpv().set_property_string(handle, "stream-open-filename", "");
            refusedPath = path;
        }
        // Continued on both outcomes, otherwise loading would stay blocked.
        detail::mpv().hook_continue(handle, hook->id);
        break;
    }
    case MPV_EVENT_START_FILE:
        // Each new file starts with no refusal recorded, so END_FILE reports only a refusal from
        // its own on_load.
        refusedPath.clear();
        break;
    case MPV_EVENT_FILE_LOADED:
        post([](MpvPlayer* p) {
            p->onLoaded();
        });
        break;
    case MPV_EVENT_COMMAND_REPLY:
        // Only the loadfile request carries kLoadReply, so failed seek, stop or property requests
        // are not reported.
        if (event.reply_userdata == kLoadReply && event.error < 0) {
            const QString message = QString::fromUtf8(detail::mpv().error_string(event.error));
            post([message](MpvPlayer* p) {
                p->onFailure(message);
            });
        }
        break;
    case MPV_EVENT_END_FILE: {
        auto* end = static_cast<mpv_event_end_file*>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            const QString reason = QString::fromUtf8(detail::mpv().error_string(end->error));
            // A null copy means the policy refused nothing, and the libmpv error is shown instead
            // of a refusal.
            const QString refused = refusedPath;
            post([reason, refused](MpvPlayer* p) {
                p->onFailure(refused.isNull()
                                 ? QStringLiteral("Could not play %1: %2").arg(p->source(), reason)
                                 : QStringLiteral("This video source is not allowed: ") + refused);
            });
        }
        refusedPath.clear();
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        auto* prop = static_cast<mpv_event_property*>(event.data);
        // The name and value are copied out of the event here because the lambda runs later on the
        // UI thread.
        const QString name = QString::fromUtf8(prop->name);
        double value = 0;
        bool available = true;
        // DOUBLE values pass through and FLAG becomes 1 or 0; any other format, such as no value
        // while no file is loaded, is posted as unavailable with value 0.
        if (prop->format == MPV_FORMAT_DOUBLE) value = *static_cast<double*>(prop->data);
        else if (prop->format == MPV_FORMAT_FLAG) value = *static_cast<int*>(prop->data) ? 1 : 0;
        else available = false;
        post([name, value, available](MpvPlayer* p) {
            p->onProperty(name, value, available);
        });
        break;
    }
    default:
        break;
    }
}

} // namespace detail

namespace {

// Options are set as strings before initialize. With optional set, an option this libmpv build
// does not know is skipped; any other failure throws PlayerError naming the option.
void setOption(mpv_handle* h, const char* name, const QString& value, bool optional = false) {
    const int status = detail::mpv().set_option_string(h, name, value.toUtf8().constData());
    if (status < 0 && !(optional && status == MPV_ERROR_OPTION_NOT_FOUND)) {
        throw PlayerError(QStringLiteral("The video player rejected its option %1: %2")
                              .arg(QString::fromUtf8(name), QString::fromUtf8(detail::mpv().error_string(status))));
    }
}

} // namespace

MpvPlayer::MpvPlayer(QObject* parent)
    : MpvPlayer(MediaLayer::defaultOptions(), MediaLayer::defaultSourcePolicy(), parent) {}

MpvPlayer::MpvPlayer(const PlayerOptions& options, const SourcePolicy& policy, QObject* parent)
    : QObject(parent), m_options(options), m_policy(policy) {
    MediaLayer::initialize();
    // A null handle becomes PlayerError before any option is set.
    mpv_handle* h = detail::mpv().create();
    if (!h) throw PlayerError(QStringLiteral("The video player could not be created"));
    try {
        // Nothing but the media itself is loaded: no configuration files,
        // scripts, youtube-dl hook or on-screen controller, and only plain
        // network protocols for what the demuxers open on their own.
        setOption(h, "config", QStringLiteral("no"));
        setOption(h, "load-scripts", QStringLiteral("no"));
        setOption(h, "ytdl", QStringLiteral("no"));
        setOption(h, "osc", QStringLiteral("no"));
        setOption(h, "load-stats-overlay", QStringLiteral("no"), true);
        setOption(h, "load-osd-console", QStringLiteral("no"), true);
        setOption(h, "load-auto-profiles", QStringLiteral("no"), true);
        setOption(h, "input-default-bindings", QStringLiteral("no"));
        setOption(h, "input-vo-keyboard", QStringLiteral("no"));
        setOption(h, "terminal", QStringLiteral("no"));
        setOption(h, "access-references", QStringLiteral("no"));
        setOption(h, "load-unsafe-playlists", QStringLiteral("no"));
        // The same protocol list is given to FFmpeg's stream and demuxer layers, so both are
        // limited to these protocols.
        setOption(h, "stream-lavf-o", QStringLiteral("protocol_whitelist=[http,https,tcp,tls,crypto]"));
        setOption(h, "demuxer-lavf-o", QStringLiteral("protocol_whitelist=[http,https,tcp,tls,crypto]"));
        // idle keeps the core running with no file, and keep-open holds the last frame at the end,
        // where eof-reached reports the end and play() seeks back to 0.
        setOption(h, "idle", QStringLiteral("yes"));
        setOption(h, "keep-open", QStringLiteral("yes"));
        setOption(h, "vo", rendersVideo() ? QStringLiteral("libmpv") : QStringLiteral("null"));
        if (!m_options.audioOutput.isEmpty()) setOption(h, "ao", m_options.audioOutput);
        setOption(h, "hwdec", m_options.hwdec.isEmpty() ? QStringLiteral("no") : m_options.hwdec);
        setOption(h, "network-timeout", QString::number(m_options.networkTimeoutSeconds));
    } catch (...) {
        // The handle is not yet initialised or owned by a thread, so it is destroyed here before
        // the error leaves the constructor.
        detail::mpv().terminate_destroy(h);
        throw;
    }

    m_core = std::make_shared<detail::Core>();
    m_core->handle = h;
    m_core->policy = m_policy;
    m_core->receiver = this;
    // The token's destructor is what stops the core; coreToken() hands out copies of it to views.
    m_token = std::shared_ptr<detail::CoreToken>(new detail::CoreToken{m_core});
    detail::coreStarted();
    // The thread gets its own shared_ptr copy of m_core, so it needs no join and the core lives
    // until run returns.
    std::thread(&detail::Core::run, m_core).detach();
}

MpvPlayer::~MpvPlayer() {
    {
        // Cleared first so the core posts nothing more to this object while it is being destroyed.
        std::lock_guard lock(m_core->receiverMutex);
        m_core->receiver = nullptr;
    }
    // Before ready the handle is not initialised, so no command is sent.
    if (m_ready) {
        // Stop at once, even if a view still holds the core for a moment.
        const char* stop[] = {"stop", nullptr};
        detail::mpv().command_async(m_core->handle, 0, stop);
    }
    // An open() still waiting fails with PlayerError carrying this text.
    settleOpen(QStringLiteral("The video player was closed"));
    // If no VideoSurface holds a copy of the token, this stops the core's thread now; otherwise
    // the last surface to let go does.
    m_token.reset();
}

// Null until onReady, so a render context is never created on a handle that run has not
// initialised.
mpv_handle* MpvPlayer::handle() const { return m_ready ? m_core->handle : nullptr; }

std::shared_ptr<void> MpvPlayer::coreToken() const { return m_token; }

void MpvPlayer::setRendererAttached(bool attached) {
    m_rendererAttached = attached;
    // When rendersVideo(), a pending load waits for a renderer, so attaching may start it.
    startPendingLoad();
}

QCoro::Task<void> MpvPlayer::open(const QString& source) {
    // Checked first, so a refused source throws SourceRefused before the previous open is settled
    // or any state changes.
    const QString target = m_policy.resolve(source);
    // m_failure is set only when the core failed to start, so such a player can never open
    // anything.
    if (!m_failure.isEmpty()) throw PlayerError(m_failure);
    settleOpen(QStringLiteral("Another source was opened"));
    auto op = std::make_shared<detail::PendingOpen>();
    m_open = op;
    m_source = source;
    // Kept until the core is ready and, when rendering video, a render context is attached;
    // startPendingLoad starts it at once if both already hold.
    m_pendingLoad = target;
    startPendingLoad();
    // Resumes once onLoaded or onFailure settles op; the shared_ptr in this frame keeps op alive
    // while the awaiter holds its plain pointer.
    co_await detail::PendingOpen::Awaiter{op.get()};
}

void MpvPlayer::startPendingLoad() {
    if (!m_ready || m_pendingLoad.isEmpty()) return;
    if (rendersVideo() && !m_rendererAttached) return;
    // Cleared before the command so each pending source is loaded only once.
    const QByteArray path = m_pendingLoad.toUtf8();
    m_pendingLoad.clear();
    // Reset so isPlaying stays false until FILE_LOADED arrives for the new source.
    m_loaded = false;
    m_ended = false;
    updatePlaying();
    // replace drops the current file; a failure to start is reported by the kLoadReply reply, and
    // a failure while opening by END_FILE.
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    detail::mpv().command_async(m_core->handle, detail::kLoadReply, command);
}

void MpvPlayer::play() {
    // Before the core is ready the request is kept in m_requestedPause (0 play, 1 pause, -1 none)
    // and applied by onReady.
    if (!m_ready) {
        m_requestedPause = 0;
        return;
    }
    // With keep-open the position stays at the end, so it goes back to 0 first; seek does nothing
    // unless a source is loaded.
    if (m_ended) seek(0);
    int flag = 0;
    detail::mpv().set_property_async(m_core->handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::pause() {
    if (!m_ready) {
        m_requestedPause = 1;
        return;
    }
    int flag = 1;
    detail::mpv().set_property_async(m_core->handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::togglePause() {
    if (isPlaying()) pause();
    else play();
}

void MpvPlayer::seek(double seconds) {
    // Ignored before ready, with no source loaded, or for NaN and infinities.
    if (!m_ready || !m_loaded || !std::isfinite(seconds)) return;
    // QString::number never uses the locale's decimal separator.
    const QByteArray target = QByteArray::number(std::max(0.0, seconds), 'f', 3);
    // The time is clamped at 0 and written with 3 decimals, e.g. -2 gives 0.000 and 12.3456 gives
    // 12.346; absolute+exact seeks to that exact time.
    const char* command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    detail::mpv().command_async(m_core->handle, 0, command);
}

void MpvPlayer::setVolume(double percent) {
    if (!std::isfinite(percent)) return;
    // E.g. 150 becomes 100 and -5 becomes 0; before ready the clamped value waits in
    // m_requestedVolume, where -1 means none.
    percent = std::clamp(percent, 0.0, 100.0);
    if (!m_ready) {
        m_requestedVolume = percent;
        return;
    }
    detail::mpv().set_property_async(m_core->handle, 0, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void MpvPlayer::onReady() {
    m_ready = true;
    // Buffered requests are applied first, then ready is emitted, and only after that the pending
    // source is loaded.
    if (m_requestedVolume >= 0) setVolume(m_requestedVolume);
    if (m_requestedPause == 1) pause();
    else if (m_requestedPause == 0) play();
    emit ready();
    startPendingLoad();
}

void MpvPlayer::onFailure(const QString& message) {
    // Only a failure before ready, meaning the core did not start, is kept for later open() calls.
    if (!m_ready) m_failure = message;
    m_loaded = false; // libmpv has dropped the source
    updatePlaying();
    emit errorOccurred(message);
    // Fails the waiting open(); when one load reports twice, the second call finds m_open empty.
    settleOpen(message);
}

void MpvPlayer::onLoaded() {
    m_loaded = true;
    updatePlaying();
    emit loaded();
    // Empty text settles the open() as a success.
    settleOpen(QString());
}

void MpvPlayer::settleOpen(const QString& error) {
    if (!m_open) return;
    // Moved out before settling, so a nested settleOpen finds nothing, and op keeps the operation
    // alive during settle.
    auto op = std::move(m_open);
    m_open.reset();
    // An empty error text means success; give failures a text always.
    op->settle(error);
}

void MpvPlayer::onProperty(const QString& name, double value, bool available) {
    if (name == QLatin1String("time-pos")) {
        // An unavailable value, e.g. with no file loaded, resets position and duration to 0 and
        // pause to false, while volume keeps its last value.
        m_position = available ? value : 0;
        emit positionChanged(m_position);
    } else if (name == QLatin1String("duration")) {
        m_duration = available ? value : 0;
        emit durationChanged(m_duration);
    } else if (name == QLatin1String("pause")) {
        m_paused = available && value != 0;
        emit pausedChanged(m_paused);
    } else if (name == QLatin1String("volume")) {
        if (available) m_volume = value;
        emit volumeChanged(m_volume);
    } else if (name == QLatin1String("eof-reached")) {
        const bool ended = available && value != 0;
        // endReached fires only on the change to true, not on repeated reports.
        if (ended != m_ended) {
            m_ended = ended;
            if (ended) emit endReached();
        }
    }
    // Runs after every property because isPlaying depends on loaded, paused and ended.
    updatePlaying();
}

void MpvPlayer::updatePlaying() {
    const bool playing = isPlaying();
    // playingChanged fires only when the derived value changes; m_wasPlaying holds the last value
    // sent.
    if (playing == m_wasPlaying) return;
    m_wasPlaying = playing;
    emit playingChanged(playing);
}

} // namespace media
