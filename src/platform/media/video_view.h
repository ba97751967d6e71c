#pragma once
// The picture of an MpvPlayer with standard playback controls below it:
// play/pause, position, seek bar, duration, volume and full screen.
//
// A player with VideoOutput::Render is drawn through libmpv's render API in
// a QOpenGLWidget (this needs a real display, e.g. xcb under Xvfb); a player
// with VideoOutput::None gets a black area instead.

#include <QOpenGLWidget>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;
class QToolButton;
struct mpv_render_context;

namespace media {

class MpvPlayer;

// Draws the player's frames; created by VideoView.
class VideoSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit VideoSurface(MpvPlayer* player, QWidget* parent = nullptr);
    ~VideoSurface() override;

    // Whether libmpv's render context exists (the player may load video).
    bool isAttached() const { return m_context != nullptr; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void attach();
    void detach();

    QPointer<MpvPlayer> m_player;
    std::shared_ptr<void> m_coreToken;
    mpv_render_context* m_context = nullptr;
    QMetaObject::Connection m_contextGone;
};

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(MpvPlayer* player, QWidget* parent = nullptr);

    MpvPlayer* player() const { return m_player; }
    // The drawing surface, or nullptr for a player without video output.
    VideoSurface* surface() const { return m_surface; }

public slots:
    // Switches the window holding the view in and out of full screen.
    void toggleFullscreen();

private:
    void refreshPlayState();
    void refreshPosition();
    void refreshFullscreenButton();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QPointer<MpvPlayer> m_player;
    VideoSurface* m_surface = nullptr;
    QToolButton* m_playButton = nullptr;
    QLabel* m_positionLabel = nullptr;
    QSlider* m_seekSlider = nullptr;
    QLabel* m_durationLabel = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QToolButton* m_fullscreenButton = nullptr;
    QPointer<QWidget> m_watchedWindow;
};

// "m:ss", or "h:mm:ss" from one hour on.
QString formatPlaybackTime(double seconds);

} // namespace media
