#pragma once
// One libmpv player.
//
// Threads: the libmpv core is initialised, drained of events and finally torn
// down on a thread of its own (woken by libmpv's wakeup callback, reading with
// mpv_wait_event). What it reads is posted to this object on the UI thread, so
// every signal below arrives on the UI event loop. The UI thread only issues
// libmpv's asynchronous requests (mpv_command_async, mpv_set_property_async)
// and, in a VideoView, the render API; it never waits for the core.
//
// Lifetime: destroying the player stops playback; the core itself is torn
// down on its thread once the player and any view drawing it are gone.

#include "platform/media/media_layer.h"
#include "platform/media/source_policy.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

struct mpv_handle;

namespace media {

// libmpv could not create the player, or could not open or play a source.
class PlayerError : public base::AppException {
public:
    using base::AppException::AppException;
};

namespace detail {
struct Core;
struct PendingOpen;
} // namespace detail

class MpvPlayer : public QObject {
    Q_OBJECT
public:
    // With MediaLayer's default options and source policy.
    explicit MpvPlayer(QObject* parent = nullptr);
    MpvPlayer(const PlayerOptions& options, const SourcePolicy& policy, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // Opens `source` (an http(s) URL or a local file the policy allows) and
    // finishes once it is loaded; playback then starts by itself. Throws
    // SourceRefused for a source the policy refuses and PlayerError when the
    // source cannot be opened or the player is closed meanwhile. Opening
    // again replaces the previous source.
    QCoro::Task<void> open(const QString& source);

    void play();
    void pause();
    void togglePause();
    void seek(double seconds);        // absolute position
    void setVolume(double percent);   // 0 .. 100

    bool isReady() const { return m_ready; }     // the core runs
    bool isLoaded() const { return m_loaded; }   // a source is open
    bool isPaused() const { return m_paused; }
    bool isEnded() const { return m_ended; }
    // Loaded, not paused and not at the end.
    bool isPlaying() const { return m_loaded && !m_paused && !m_ended; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    double volume() const { return m_volume; }
    QString source() const { return m_source; }
    const PlayerOptions& options() const { return m_options; }
    bool rendersVideo() const { return m_options.video == VideoOutput::Render; }

    // For VideoView: the libmpv handle once isReady(); a token that keeps
    // the core from being torn down while a render context uses it; and
    // whether such a context exists (with VideoOutput::Render a source is
    // loaded only once one does).
    mpv_handle* handle() const;
    std::shared_ptr<void> coreToken() const;
    void setRendererAttached(bool attached);

signals:
    void ready();
    void loaded();
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    void volumeChanged(double percent);
    void playingChanged(bool playing);
    void endReached();
    // Every failure the player reports: creation, opening, playing.
    void errorOccurred(const QString& message);

private:
    friend struct detail::Core;
    void onReady();
    void onFailure(const QString& message);
    void onLoaded();
    void onProperty(const QString& name, double value, bool available);
    void startPendingLoad();
    void updatePlaying();
    void settleOpen(const QString& error);

    PlayerOptions m_options;
    SourcePolicy m_policy;
    std::shared_ptr<detail::Core> m_core;
    std::shared_ptr<void> m_token;
    std::shared_ptr<detail::PendingOpen> m_open;
    QString m_pendingLoad;
    QString m_source;
    QString m_failure;
    bool m_ready = false;
    bool m_rendererAttached = false;
    bool m_loaded = false;
    bool m_paused = false;
    bool m_ended = false;
    bool m_wasPlaying = false;
    double m_position = 0;
    double m_duration = 0;
    double m_volume = 100;
    double m_requestedVolume = -1;
    int m_requestedPause = -1;
};

} // namespace media
