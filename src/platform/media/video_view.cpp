/*
 * Shows one MpvPlayer. VideoSurface draws its frames through libmpv's OpenGL render API, and
 * VideoView places that surface, or a black placeholder when the player renders no video, above a
 * row of controls. The surface creates its render context once both its GL context and the player
 * are ready; this tells the player a renderer exists, so a pending source can load. The context is
 * freed before the GL context or the surface goes away, and the core token is held until then. The
 * view forwards button and slider input to the player and updates its controls from the player's
 * signals.
 */
#include "platform/media/video_view.h"

#include "platform/media/mpv_library.h"
#include "platform/media/mpv_player.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <mpv/render_gl.h>

#include <cmath>

namespace media {

namespace {

// Glyphs of the icon font that the view's style sheet sets for the control buttons.
const QChar kPlayIcon(0xE037);
const QChar kPauseIcon(0xE034);
const QChar kReplayIcon(0xE042);
const QChar kVolumeIcon(0xE050);
const QChar kFullscreenIcon(0xE5D0);
const QChar kFullscreenExitIcon(0xE5D1);

// Lets libmpv look up OpenGL functions in the current context; attach creates the render context
// while the surface's context is current, so the lookups find it.
void* procAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

void onRenderUpdate(void* data) {
    // Called on a libmpv thread: only post a repaint.
    auto* surface = static_cast<VideoSurface*>(data);
    QMetaObject::invokeMethod(surface, [surface] { surface->update(); }, Qt::QueuedConnection);
}

// The fixed 36 by 36 size matches the 18px hover radius in the view's style sheet.
QToolButton* iconButton(const QChar& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(icon);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(36, 36);
    return button;
}

} // namespace

// Whole seconds as m:ss, or h:mm:ss from one hour on; e.g. 65.9 gives 1:05, 3725 gives 1:02:05,
// and NaN or negatives give 0:00.
QString formatPlaybackTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const long total = static_cast<long>(seconds);
    const long h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------- surface

VideoSurface::VideoSurface(MpvPlayer* player, QWidget* parent)
    : QOpenGLWidget(parent), m_player(player), m_coreToken(player->coreToken()) {
    // paintGL covers every pixel, either with libmpv's frame or the black clear.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoSurface::~VideoSurface() {
    // QOpenGLWidget's own destructor destroys the context later; this part of
    // the object is gone by then.
    disconnect(m_contextGone);
    if (m_context) {
        makeCurrent();
        detach();
        doneCurrent();
    }
    // Only now may the core be torn down.
    m_coreToken.reset();
}

void VideoSurface::initializeGL() {
    // initializeGL runs again when the widget gets a new GL context, so the hook on the old
    // context is dropped first.
    disconnect(m_contextGone);
    // The render context must be freed while its GL context still exists and is current.
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        detach();
        doneCurrent();
    });
    if (!m_player) return;
    if (m_player->isReady()) {
        attach();
    } else {
        // Single-shot: attaches once the core is ready, making the context current because this
        // runs outside initializeGL.
        connect(m_player, &MpvPlayer::ready, this, [this] {
            makeCurrent();
            attach();
            doneCurrent();
            update();
        }, Qt::SingleShotConnection);
    }
}

void VideoSurface::attach() {
    // Does nothing if a context already exists or the handle is still null before ready.
    if (m_context || !m_player || !m_player->handle()) return;
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // On failure the context stays null, paintGL keeps drawing black, and the player is not told a
    // renderer exists.
    if (detail::mpv().render_context_create(&m_context, m_player->handle(), params) < 0) {
        m_context = nullptr;
        return;
    }
    // From here on libmpv requests repaints through onRenderUpdate with this surface.
    detail::mpv().render_context_set_update_callback(m_context, &onRenderUpdate, this);
    // May start a source that open() left pending.
    m_player->setRendererAttached(true);
}

void VideoSurface::detach() {
    if (!m_context) return;
    // The callback is removed before freeing, so no repaint is posted for a freed context.
    detail::mpv().render_context_set_update_callback(m_context, nullptr, nullptr);
    detail::mpv().render_context_free(m_context);
    m_context = nullptr;
    // With VideoOutput::Render, the player loads no further source until a context is attached
    // again.
    if (m_player) m_player->setRendererAttached(false);
}

void VideoSurface::paintGL() {
    if (!m_context) {
        QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
        QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // libmpv draws in device pixels, e.g. 800x450 at ratio 1.5 gives a 1200x675 target.
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * ratio),
                       static_cast<int>(height() * ratio), 0};
    // Tells libmpv to flip the image vertically when drawing into the widget's framebuffer.
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    detail::mpv().render_context_render(m_context, params);
}

// ---------------------------------------------------------------- view

VideoView::VideoView(MpvPlayer* player, QWidget* parent) : QWidget(parent), m_player(player) {
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("videoView"));
    setStyleSheet(QStringLiteral(
        "#videoView { background: black; }"
        "#videoControls { background: rgba(20, 20, 20, 230); }"
        "#videoControls QToolButton { color: white; font-family: 'Material Icons'; font-size: 24px;"
        "  border: none; background: transparent; }"
        "#videoControls QToolButton:hover { background: rgba(255, 255, 255, 40); border-radius: 18px; }"
        "#videoControls QLabel { color: #E0E0E0; font-size: 12px; }"
        "#videoControls QSlider::groove:horizontal { height: 4px; background: rgba(255, 255, 255, 70); }"
        "#videoControls QSlider::sub-page:horizontal { background: white; }"
        "#videoControls QSlider::handle:horizontal { background: white; width: 12px; margin: -4px 0;"
        "  border-radius: 6px; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only a rendering player gets a GL surface; for any other player, loading never waits for a
    // render context.
    if (player->rendersVideo()) {
        m_surface = new VideoSurface(player, this);
        layout->addWidget(m_surface, 1);
    } else {
        auto* blank = new QWidget(this);
        blank->setObjectName(QStringLiteral("videoBlank"));
        blank->setStyleSheet(QStringLiteral("background: black;"));
        layout->addWidget(blank, 1);
    }

    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("videoControls"));
    controls->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(6);

    m_playButton = iconButton(kPlayIcon, tr("Play"), controls);
    m_playButton->setObjectName(QStringLiteral("playPauseButton"));
    m_positionLabel = new QLabel(formatPlaybackTime(0), controls);
    m_positionLabel->setObjectName(QStringLiteral("positionLabel"));
    m_seekSlider = new QSlider(Qt::Horizontal, controls);
    m_seekSlider->setObjectName(QStringLiteral("seekSlider"));
    m_seekSlider->setToolTip(tr("Seek"));
    // The seek slider counts milliseconds; refreshPosition sets its range from the duration.
    m_seekSlider->setRange(0, 0);
    m_durationLabel = new QLabel(formatPlaybackTime(0), controls);
    m_durationLabel->setObjectName(QStringLiteral("durationLabel"));
    auto* volumeIcon = new QLabel(QString(kVolumeIcon), controls);
    volumeIcon->setStyleSheet(QStringLiteral("font-family: 'Material Icons'; font-size: 20px; color: white;"));
    m_volumeSlider = new QSlider(Qt::Horizontal, controls);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    m_volumeSlider->setToolTip(tr("Volume"));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setValue(static_cast<int>(player->volume()));
    m_volumeSlider->setFixedWidth(90);
    m_fullscreenButton = iconButton(kFullscreenIcon, tr("Fullscreen"), controls);
    m_fullscreenButton->setObjectName(QStringLiteral("fullscreenButton"));

    row->addWidget(m_playButton);
    row->addWidget(m_positionLabel);
    row->addWidget(m_seekSlider, 1);
    row->addWidget(m_durationLabel);
    row->addSpacing(8);
    row->addWidget(volumeIcon);
    row->addWidget(m_volumeSlider);
    row->addWidget(m_fullscreenButton);
    layout->addWidget(controls);

    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (m_player) m_player->togglePause();
    });
    connect(m_fullscreenButton, &QToolButton::clicked, this, &VideoView::toggleFullscreen);
    // Dragging seeks once on release; clicks and keys seek at once.
    connect(m_seekSlider, &QSlider::sliderReleased, this, [this] {
        // Milliseconds back to seconds, e.g. 90500 gives 90.5.
        if (m_player) m_player->seek(m_seekSlider->sliderPosition() / 1000.0);
    });
    connect(m_seekSlider, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is left to sliderReleased, so a drag seeks once; page steps and keys seek
        // here.
        if (action == QAbstractSlider::SliderMove || !m_player) return;
        m_player->seek(m_seekSlider->sliderPosition() / 1000.0);
    });
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int value) {
        // The value the player already has is skipped, so a volume update from the player does not
        // echo back as a request.
        if (m_player && std::lround(m_player->volume()) != value) m_player->setVolume(value);
    });

    connect(player, &MpvPlayer::playingChanged, this, &VideoView::refreshPlayState);
    connect(player, &MpvPlayer::endReached, this, &VideoView::refreshPlayState);
    connect(player, &MpvPlayer::positionChanged, this, &VideoView::refreshPosition);
    connect(player, &MpvPlayer::durationChanged, this, &VideoView::refreshPosition);
    connect(player, &MpvPlayer::volumeChanged, this, [this](double volume) {
        // Blocks valueChanged while the slider mirrors the player's volume.
        const QSignalBlocker block(m_volumeSlider);
        m_volumeSlider->setValue(static_cast<int>(std::lround(volume)));
    });
    refreshPlayState();
    refreshPosition();
}

void VideoView::refreshPlayState() {
    if (!m_player) return;
    if (m_player->isPlaying()) {
        m_playButton->setText(kPauseIcon);
        m_playButton->setToolTip(tr("Pause"));
    } else {
        // An ended source shows the replay icon; play() then seeks back to 0.
        m_playButton->setText(m_player->isEnded() ? kReplayIcon : kPlayIcon);
        m_playButton->setToolTip(tr("Play"));
    }
}

void VideoView::refreshPosition() {
    if (!m_player) return;
    const double duration = m_player->duration();
    m_durationLabel->setText(formatPlaybackTime(duration));
    m_positionLabel->setText(formatPlaybackTime(m_player->position()));
    // Left alone while the user drags, so the handle is not pulled back before the release seeks.
    if (!m_seekSlider->isSliderDown()) {
        const QSignalBlocker block(m_seekSlider);
        // Seconds to milliseconds, e.g. 90.5 gives 90500; signals are blocked so this update seeks
        // nothing.
        m_seekSlider->setRange(0, static_cast<int>(duration * 1000));
        m_seekSlider->setValue(static_cast<int>(m_player->position() * 1000));
    }
}

void VideoView::toggleFullscreen() {
    QWidget* top = window();
    // XOR flips only the fullscreen bit and keeps the other window state bits.
    top->setWindowState(top->windowState() ^ Qt::WindowFullScreen);
    refreshFullscreenButton();
}

void VideoView::refreshFullscreenButton() {
    const bool full = window()->windowState() & Qt::WindowFullScreen;
    m_fullscreenButton->setText(full ? kFullscreenExitIcon : kFullscreenIcon);
    m_fullscreenButton->setToolTip(full ? tr("Exit fullscreen") : tr("Fullscreen"));
}

void VideoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The top-level window can change when the view is reparented, so the filter moves to the new
    // one.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    refreshFullscreenButton();
}

bool VideoView::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the button right when fullscreen changes by means other than the button; the event
    // still goes on to the base filter.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) refreshFullscreenButton();
    return QWidget::eventFilter(watched, event);
}

} // namespace media
