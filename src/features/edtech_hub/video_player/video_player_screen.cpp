/*
 * Plays one course video in a black page made of an app bar over a body. The body stacks a player
 * view, a loading view and an error view in one grid cell, and refreshBody decides which shows
 * from m_state and whether a player exists. The constructor builds the views, then starts
 * _initializePlayer without waiting and starts a one-second watch timer. _initializePlayer looks
 * for a local copy through the lookup, keyed by lookupKey, then creates the mpv player and its
 * view inside the aspect frame and opens the source. Player signals and thrown errors end in
 * setError, and retry tears the player down and starts a fresh attempt.
 */
#include "features/edtech_hub/video_player/video_player_screen.h"

#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/media/media_layer.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/plain_text.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
// Defined only where the execinfo header exists, so stackTrace falls back to "unavailable"
// elsewhere.
#define VIDEO_PLAYER_HAS_BACKTRACE 1
#endif

#include <chrono>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// The icon constants below are code points drawn as text in this icon font.
const QString kIconFont = QStringLiteral("Material Icons");
const QChar kBackIcon(0xE5C4);
const QChar kFullscreenIcon(0xE5D0);
const QChar kErrorIcon(0xE000);
const QChar kRefreshIcon(0xE5D5);

// Takes up to 12 frames and drops frame 0, which is this function, giving one symbol line per
// frame; the array from backtrace_symbols is a single malloc block freed with free.
QString stackTrace() {
#ifdef VIDEO_PLAYER_HAS_BACKTRACE
    void* frames[12];
    const int count = backtrace(frames, 12);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) return QStringLiteral("unavailable");
    QStringList lines;
    for (int i = 1; i < count; ++i) lines << QString::fromLocal8Bit(symbols[i]);
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    return QStringLiteral("unavailable");
#endif
}

// The pixmap is drawn at twice the size with device pixel ratio 2, so the glyph stays sharp on
// high-density screens while the icon's logical size stays size by size.
QIcon glyphIcon(QChar glyph, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font(kIconFont);
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(glyph));
    return QIcon(pixmap);
}

// A turning white arc.
class Spinner : public QWidget {
public:
    // Each 80 ms tick turns the arc 30 degrees, so a full turn takes 12 ticks (960 ms); the timer
    // is a child and goes with the spinner.
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(40, 40);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree, and a negative start makes the 270-degree
        // arc move clockwise; the 4 px inset keeps the 4 px pen inside the 40x40 box.
        painter.drawArc(rect().adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// Keeps its one child at 16:9, as large as fits, centred.
class AspectFrame : public QWidget {
public:
    explicit AspectFrame(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Reparents the child into this frame and places it at once, without waiting for a resize.
    void setChild(QWidget* child) {
        m_child = child;
        child->setParent(this);
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Tries full width first and falls back to full height, with integer division. For example,
    // 1280x600 gives h = 720, which is too tall, so h = 600 and w = 9600/9 = 1066, placed at x =
    // 107 and y = 0.
    void place() {
        if (!m_child) return;
        int w = width(), h = w * 9 / 16;
        if (h > height()) {
            h = height();
            w = h * 16 / 9;
        }
        m_child->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }
    // A QPointer, so when disposePlayer deletes the video view the frame sees null and place does
    // nothing.
    QPointer<QWidget> m_child;
};

} // namespace

VideoPlayerScreen::VideoPlayerScreen(const QString& videoUrl, const QString& title, LocalVideoLookup lookup,
                                     QWidget* parent)
    : QWidget(parent), m_videoUrl(videoUrl), m_title(title), m_lookup(std::move(lookup)) {
    setObjectName(QStringLiteral("videoPlayerScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#videoPlayerScreen { background: black; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());

    auto* body = new QWidget(this);
    auto* stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    m_playerView = buildPlayerView();
    m_loadingView = buildLoadingView();
    m_errorView = buildErrorView();
    // All three share one cell; while loading, the player view (whose video
    // surface must exist before libmpv loads the source) stays behind the
    // opaque loading view.
    for (QWidget* view : {m_playerView, m_loadingView, m_errorView}) {
        view->setParent(body);
        stack->addWidget(view, 0, 0);
    }
    layout->addWidget(body, 1);
    // Shows the loading view for the start state before any player exists.
    refreshBody();

    // Not awaited: the constructor returns at once, and the watch timer runs whether or not the
    // player ever starts.
    base::startDetached(_initializePlayer());
    _startViewTracking();
}

// Stops the ticks, then frees the view before the player, in the same order retry uses.
VideoPlayerScreen::~VideoPlayerScreen() {
    m_watchTimer->stop();
    disposePlayer();
}

QString VideoPlayerScreen::lookupKey(const QString& videoUrl) {
    const QUrl url(videoUrl, QUrl::StrictMode);
    if (!url.isValid()) return videoUrl;
    // Segments are split on the path's own slashes and then decoded, so an
    // encoded slash (%2F) stays inside its segment.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    if (path.isEmpty()) return videoUrl;
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments) segment = QUrl::fromPercentEncoding(segment.toUtf8());
    const int publicAt = segments.indexOf(QStringLiteral("public"));
    if (publicAt >= 0 && publicAt < segments.size() - 1) return segments.mid(publicAt + 1).join(QLatin1Char('/'));
    return segments.mid(std::max<qsizetype>(0, segments.size() - 2)).join(QLatin1Char('/'));
}

QCoro::Task<void> VideoPlayerScreen::_initializePlayer() {
    // The page may close, or Retry may start a newer attempt, at every await:
    // what is left of this one then stops without touching anything.
    QPointer<VideoPlayerScreen> self(this);
    // Each call takes a new attempt number. current() checks self first, so m_attempt is read only
    // while the screen still exists.
    const int attempt = ++m_attempt;
    auto current = [&] { return self && m_attempt == attempt; };
    // Copied before the first await, so the attempt keeps the values it started with.
    const QString videoUrl = m_videoUrl;
    const LocalVideoLookup lookup = m_lookup;

    base::consolePrint(QStringLiteral("🎬 Initializing video player"));
    try {
        const QString key = lookupKey(videoUrl);
        std::optional<QString> localPath;
        // With no lookup set, or no local copy found, the URL is streamed.
        if (lookup) localPath = co_await lookup(key);
        if (!current()) co_return;
        const QString source = localPath.value_or(videoUrl);
        if (localPath) base::consolePrint(QStringLiteral("✅ Playing offline video from: ") + *localPath);
        else base::consolePrint(QStringLiteral("🌐 Streaming online video from: ") + videoUrl);

        media::MediaLayer::initialize();
        co_await base::delay(100ms);
        // Checked again after the delay, before any widget is made.
        if (!current()) co_return;

        // The player is a child of the screen; its view goes into the aspect frame, which
        // m_videoFrame always holds because buildPlayerView makes it.
        _player = new media::MpvPlayer(this);
        _controller = new media::VideoView(_player);
        static_cast<AspectFrame*>(m_videoFrame)->setChild(_controller);
        _controller->show();
        // Errors raised during playback also end in setError. The connection has this screen as
        // its context, so it ends with the screen.
        connect(_player, &media::MpvPlayer::errorOccurred, this, [this](const QString& message) {
            base::consolePrint(QStringLiteral("❌ Player error: ") + message);
            setError(message);
        });
        // Now that a player exists, the player view shows behind the still-opaque loading view, so
        // the video surface is there before open.
        refreshBody();

        // Only once open completes does isInitialized become true, which hides the loading view.
        co_await _player->open(source);
        if (!current()) co_return;
        m_state.isInitialized = true;
        base::consolePrint(QStringLiteral("✅ Video initialized successfully"));
        refreshBody();
    } catch (const std::exception& e) {
        if (!current()) co_return; // closed or replaced meanwhile: nothing to report
        base::consolePrint(QStringLiteral("❌ Video initialization error: ") + base::errorText(e));
        base::consolePrint(QStringLiteral("Stack trace: ") + stackTrace());
        // A failure the player already reported keeps the player's own text.
        if (!(dynamic_cast<const media::PlayerError*>(&e) && m_state.hasError)) setError(base::errorText(e));
    }
}

// Parented to the screen and started at construction; ticks do nothing until a player is playing.
void VideoPlayerScreen::_startViewTracking() {
    m_watchTimer = new QTimer(this);
    m_watchTimer->setInterval(1s);
    connect(m_watchTimer, &QTimer::timeout, this, &VideoPlayerScreen::onWatchTick);
    m_watchTimer->start();
}

// Counts only ticks while initialized and playing, so paused time is left out; reports on every
// 30th counted second.
void VideoPlayerScreen::onWatchTick() {
    if (!m_state.isInitialized) return;
    if (!_player || !_player->isPlaying()) return;
    ++m_state.secondsWatched;
    if (m_state.secondsWatched % 30 == 0) _updateViewTracking();
}

// Whole minutes by integer division, so 90 seconds prints 1.
void VideoPlayerScreen::_updateViewTracking() {
    base::consolePrint(QStringLiteral("📊 Updating view tracking: ") + QString::number(m_state.secondsWatched / 60) +
                       QStringLiteral(" minutes watched"));
}

// The new attempt raises m_attempt, so an older attempt still in flight stops at its next check.
// State is cleared and the loading view shown before the old player is freed.
void VideoPlayerScreen::retry() {
    m_state.hasError = false;
    m_state.errorMessage.clear();
    m_state.isInitialized = false;
    refreshBody();
    disposePlayer();
    base::startDetached(_initializePlayer());
}

// Deleting null does nothing, so this works before any player exists and when called twice.
void VideoPlayerScreen::disposePlayer() {
    // The view first: it frees its render context before the core goes.
    delete _controller;
    _controller = nullptr;
    delete _player;
    _player = nullptr;
}

// The message stays until retry clears it.
void VideoPlayerScreen::setError(const QString& message) {
    m_state.hasError = true;
    m_state.errorMessage = message;
    refreshBody();
}

// An error hides everything else, and loading shows until initialized. The player view shows
// whenever a player exists, so it can sit behind the loading view. The error view is raised last
// so it is on top. isVisibleTo works before the screen itself is shown.
void VideoPlayerScreen::refreshBody() {
    m_errorLabel->setText(m_state.errorMessage);
    m_errorView->setVisible(m_state.hasError);
    m_loadingView->setVisible(!m_state.hasError && !m_state.isInitialized);
    m_playerView->setVisible(!m_state.hasError && _player != nullptr);
    if (m_loadingView->isVisibleTo(this)) m_loadingView->raise();
    if (m_errorView->isVisibleTo(this)) m_errorView->raise();
}

QWidget* VideoPlayerScreen::buildAppBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    bar->setStyleSheet(QStringLiteral(
        "#appBar { background: black; }"
        "#appBar QLabel { color: white; font-size: 18px; font-weight: 600; }"
        "#appBar QToolButton { color: white; font-family: 'Material Icons'; font-size: 24px; border: none;"
        "  border-radius: 20px; background: transparent; }"
        "#appBar QToolButton#backButton { background: rgba(255, 255, 255, 51); }"
        "#appBar QToolButton:hover { background: rgba(255, 255, 255, 80); }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);

    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(kBackIcon);
    back->setToolTip(tr("Back"));
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    // Navigation is left to the owner through backRequested.
    connect(back, &QToolButton::clicked, this, &VideoPlayerScreen::backRequested);

    // Plain text, so markup in a title is shown literally.
    auto* title = new QLabel(m_title, bar);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("appBarTitle"));

    auto* fullscreen = new QToolButton(bar);
    fullscreen->setObjectName(QStringLiteral("appBarFullscreenButton"));
    fullscreen->setText(kFullscreenIcon);
    fullscreen->setToolTip(tr("Fullscreen"));
    fullscreen->setFixedSize(40, 40);
    fullscreen->setCursor(Qt::PointingHandCursor);
    // The same as the video view's own full-screen control.
    connect(fullscreen, &QToolButton::clicked, this, [this] {
        QWidget* top = window();
        top->setWindowState(top->windowState() ^ Qt::WindowFullScreen);
    });

    row->addWidget(back);
    row->addWidget(title, 1);
    row->addWidget(fullscreen);
    return bar;
}

QWidget* VideoPlayerScreen::buildLoadingView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("loadingView"));
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QStringLiteral("#loadingView { background: black; }"));
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(new Spinner(view), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* text = new QLabel(tr("Loading video..."), view);
    text->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 14px;"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* VideoPlayerScreen::buildErrorView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("errorView"));
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QStringLiteral("#errorView { background: black; }"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);

    // The glyph renders through the icon font set in the stylesheet below.
    auto* icon = new QLabel(QString(kErrorIcon), view);
    icon->setStyleSheet(QStringLiteral("font-family: 'Material Icons'; font-size: 64px; color: #F44336;"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* heading = new QLabel(tr("Failed to load video"), view);
    heading->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold;"));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    auto* box = new QFrame(view);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setMaximumWidth(560);
    box->setStyleSheet(QStringLiteral(
        "#errorBox { background: rgba(244, 67, 54, 26); border: 1px solid rgba(244, 67, 54, 77);"
        "  border-radius: 8px; }"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    m_errorLabel = new QLabel(box);
    // Plain text, so an error message containing markup is not interpreted.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setObjectName(QStringLiteral("errorMessage"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 13px;"));
    boxColumn->addWidget(m_errorLabel);
    auto* formats = new QLabel(tr("Supported formats: MP4, WebM, MKV, AVI, MOV"), box);
    formats->setAlignment(Qt::AlignCenter);
    formats->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px; font-style: italic;"));
    boxColumn->addWidget(formats);
    // Stretches rather than an alignment flag, so the wrapped message gets
    // the height it needs.
    auto* boxRow = new QHBoxLayout;
    boxRow->addStretch(1);
    // Stretch factors 1:10:1 give the box about ten twelfths of the row, capped at 560 px wide.
    boxRow->addWidget(box, 10);
    boxRow->addStretch(1);
    column->addLayout(boxRow);
    column->addSpacing(20);

    auto* retryButton = new QPushButton(glyphIcon(kRefreshIcon, Qt::white, 18), tr("Retry"), view);
    retryButton->setObjectName(QStringLiteral("retryButton"));
    retryButton->setCursor(Qt::PointingHandCursor);
    retryButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F44336; color: white; border: none; border-radius: 6px;"
        "  padding: 10px 22px; font-size: 14px; font-weight: 600; }"
        "QPushButton:hover { background: #E53935; }"));
    connect(retryButton, &QPushButton::clicked, this, &VideoPlayerScreen::retry);
    column->addWidget(retryButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// The aspect frame fills the space above the info panel; the video widget is put into it later by
// _initializePlayer.
QWidget* VideoPlayerScreen::buildPlayerView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("playerView"));
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QStringLiteral("#playerView { background: black; }"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_videoFrame = new AspectFrame(view);
    column->addWidget(m_videoFrame, 1);

    auto* panel = new QWidget(view);
    panel->setObjectName(QStringLiteral("infoPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#infoPanel { background: #212121; }"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 16, 16, 16);
    panelColumn->setSpacing(8);
    auto* title = new QLabel(m_title, panel);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("videoTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: bold;"));
    panelColumn->addWidget(title);
    // At most two lines, the second ending in an ellipsis.
    auto* url = new ui::ElidedLabel(m_videoUrl, 2, panel);
    url->setAlignment(Qt::AlignCenter);
    url->setToolTip(ui::plainToolTip(m_videoUrl));
    url->setObjectName(QStringLiteral("videoUrl"));
    url->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
    panelColumn->addWidget(url);
    column->addWidget(panel);
    return view;
}
