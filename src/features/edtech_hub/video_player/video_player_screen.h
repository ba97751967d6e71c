#pragma once
// The black full-window page that plays one course or topic video.

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace media {
class MpvPlayer;
class VideoView;
} // namespace media

class VideoPlayerScreen : public QWidget {
    Q_OBJECT
public:
    // Finds the downloaded copy of a video by its lookup key: the path of a
    // saved file that exists, or none. The local-store service's
    // getLocalVideoPath fits here; by default nothing is downloaded.
    using LocalVideoLookup = std::function<QCoro::Task<std::optional<QString>>(const QString& key)>;

    struct State {
        bool isInitialized = false; // the source is open on the player
        bool hasError = false;
        QString errorMessage;
        int secondsWatched = 0;     // seconds the video was actually playing
    };

    // `videoUrl`: a local file path or a network URL; `title`: shown in the
    // app bar and under the video. Opening starts at once.
    VideoPlayerScreen(const QString& videoUrl, const QString& title, LocalVideoLookup lookup = {},
                      QWidget* parent = nullptr);
    ~VideoPlayerScreen() override;

    // The key a downloaded copy of `videoUrl` is recorded under: the path
    // after the first "public" segment of a storage address, else the last
    // two path segments, else the text itself.
    static QString lookupKey(const QString& videoUrl);

    QString videoUrl() const { return m_videoUrl; }
    QString title() const { return m_title; }
    const State& state() const { return m_state; }
    media::MpvPlayer* player() const { return _player; }
    media::VideoView* videoView() const { return _controller; }

    // One tick of the 1-second watch timer (public so that tests can count
    // minutes without waiting for them).
    void onWatchTick();

signals:
    // The back button was pressed; whoever shows the page closes it.
    void backRequested();

private:
    QCoro::Task<void> _initializePlayer();
    void _startViewTracking();
    void _updateViewTracking();
    void retry();
    void disposePlayer();
    void setError(const QString& message);
    void refreshBody();
    QWidget* buildAppBar();
    QWidget* buildLoadingView();
    QWidget* buildErrorView();
    QWidget* buildPlayerView();

    const QString m_videoUrl;
    const QString m_title;
    LocalVideoLookup m_lookup;
    State m_state;
    int m_attempt = 0;
    media::MpvPlayer* _player = nullptr;
    media::VideoView* _controller = nullptr;
    QTimer* m_watchTimer = nullptr;

    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QWidget* m_playerView = nullptr;
    QWidget* m_videoFrame = nullptr;
    QLabel* m_errorLabel = nullptr;
};
