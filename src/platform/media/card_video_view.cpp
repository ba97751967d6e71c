/*
 * Plays a video in a square card with no controls. An owned MpvPlayer decodes it; a VideoSurface
 * draws it when the player renders video, and an empty black child fills in when it does not. A
 * PlaySign overlay sits centred on top and shows whenever the player is not playing, refreshed on
 * each playingChanged and loaded signal. Taps on the view toggle playback, and open leaves the
 * loaded source paused.
 */
#include "platform/media/card_video_view.h"

#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace media {

namespace {

// A white play triangle in a translucent black circle.
class PlaySign : public QWidget {
public:
    explicit PlaySign(QWidget* parent) : QWidget(parent) {
        // Letting clicks pass through the sign keeps every tap on the card itself, so
        // mouseReleaseEvent sees it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 138));
        p.drawEllipse(rect());
        p.setBrush(Qt::white);
        const QPointF c = rect().center();
        const QPolygonF triangle{c + QPointF(-9, -14), c + QPointF(-9, 14), c + QPointF(15, 0)};
        p.drawPolygon(triangle);
    }
};

} // namespace

CardVideoView::CardVideoView(QWidget* parent) : QWidget(parent), m_player(new MpvPlayer(this)) {
    setObjectName(QStringLiteral("cardVideo"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#cardVideo { background: black; }"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_player->rendersVideo()) {
        m_surface = new VideoSurface(m_player, this);
        m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_blank = new QWidget(this);
        m_blank->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_playSign = new PlaySign(this);
    connect(m_player, &MpvPlayer::playingChanged, this, &CardVideoView::refresh);
    connect(m_player, &MpvPlayer::loaded, this, &CardVideoView::refresh);
    refresh();
}

CardVideoView::~CardVideoView() = default;

QCoro::Task<void> CardVideoView::open(QString source) {
    // The view may be destroyed while the load is awaited; the guard then turns null and the
    // coroutine stops without touching members.
    QPointer<CardVideoView> self(this);
    MpvPlayer* player = m_player;
    player->pause();   // no autoplay
    co_await player->open(source);
    if (!self) co_return;
    player->pause();
    refresh();
}

void CardVideoView::togglePlay() {
    if (!m_player->isLoaded()) return;
    // A finished video is sent back to 0 and played, so a tap after the end starts it over.
    if (m_player->isEnded()) {
        m_player->seek(0);
        m_player->play();
    } else {
        m_player->togglePause();
    }
}

bool CardVideoView::isPlaying() const { return m_player->isPlaying(); }
bool CardVideoView::isLoaded() const { return m_player->isLoaded(); }

void CardVideoView::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release inside the view toggles, so a press dragged off the card and released
    // outside does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) togglePlay();
    QWidget::mouseReleaseEvent(event);
}

void CardVideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_surface) m_surface->setGeometry(rect());
    if (m_blank) m_blank->setGeometry(rect());
    m_playSign->move((width() - m_playSign->width()) / 2, (height() - m_playSign->height()) / 2);
}

void CardVideoView::refresh() {
    m_playSign->setVisible(!m_player->isPlaying());
    // Raising on each change keeps the sign stacked above the surface or the blank child.
    m_playSign->raise();
}

} // namespace media
