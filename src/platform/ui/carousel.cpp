/*
 * Shows one picture per page and slides forward between pages. The pictures are loaded once and
 * scaled lazily into m_covers, which is cleared on resize, shade change or new images. Timer ticks
 * run tick(), which advances m_index and animates m_progress from 0 to 1; paintEvent draws the old
 * and new pages offset by that progress. updateRunning combines m_autoPlay with visibility and the
 * window's minimised state. It is called from start and stop, show and hide, and the window's
 * state changes.
 */
#include "platform/ui/carousel.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace ui {

Carousel::Carousel(QWidget* parent)
    : QWidget(parent), m_timer(new QTimer(this)), m_slide(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    connect(m_timer, &QTimer::timeout, this, &Carousel::tick);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    // Each animation step stores the progress and repaints.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        update();
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        // Pins the end exactly at 1.0, which paintEvent treats as settled.
        m_progress = 1.0;
        update();
        emit slideFinished();
    });
}

Carousel::~Carousel() = default;

void Carousel::setImages(const QStringList& paths) {
    m_paths = paths;
    m_pixmaps.clear();
    for (const QString& path : paths) m_pixmaps.append(QPixmap(path));
    m_covers.clear();
    m_slide->stop();
    // Shows the first page, settled, with no slide in progress.
    m_index = m_from = 0;
    m_progress = 1.0;
    update();
}

void Carousel::startAutoPlay(int intervalMs, int slideMs, const QEasingCurve& curve) {
    m_slideMs = slideMs;
    m_curve = curve;
    m_intervalMs = intervalMs;
    m_autoPlay = true;
    // Stopping first makes updateRunning restart the timer with the new interval.
    m_timer->stop();
    updateRunning();
}

void Carousel::stopAutoPlay() {
    m_autoPlay = false;
    updateRunning();
}

bool Carousel::isTimerRunning() const { return m_timer->isActive(); }
bool Carousel::isSliding() const { return m_slide->state() == QAbstractAnimation::Running; }

void Carousel::updateRunning() {
    const bool onScreen = isVisible() && !(window() && window()->isMinimized());
    if (m_autoPlay && onScreen) {
        // Starts only when idle, so repeated calls do not restart a countdown in progress.
        if (!m_timer->isActive()) m_timer->start(m_intervalMs);
        return;
    }
    m_timer->stop();
    // A slide running off screen is cut short, so the next paint shows m_index settled and
    // listeners still get slideFinished.
    if (!onScreen && isSliding()) {
        // Nobody sees the slide: settle on its page at once.
        m_slide->stop();
        m_progress = 1.0;
        emit slideFinished();
    }
}

void Carousel::setShade(const QColor& color) {
    m_shade = color;
    m_covers.clear();
    update();
}

void Carousel::setOverlays(QList<Overlay> overlays) {
    m_overlays = std::move(overlays);
    update();
}

void Carousel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The top-level window may differ after reparenting, so the filter moves to the current one; a
    // carousel that is its own window installs none.
    if (window() != m_window) {
        if (m_window) m_window->removeEventFilter(this);
        m_window = window();
        if (m_window != this) m_window->installEventFilter(this);
    }
    updateRunning();
}

void Carousel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateRunning();
}

bool Carousel::eventFilter(QObject* watched, QEvent* event) {
    // Minimising and restoring arrive as WindowStateChange on the window, not on the carousel.
    if (watched == m_window && event->type() == QEvent::WindowStateChange) updateRunning();
    return QWidget::eventFilter(watched, event);
}

void Carousel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The covers were scaled for the old size.
    m_covers.clear();
}

void Carousel::tick() {
    // With fewer than two pictures there is nothing to slide to.
    if (m_pixmaps.size() < 2) return;
    // A vetoed tick leaves the timer running; the next tick asks the guard again.
    if (m_guard && !m_guard()) return;
    // A tick during a slide starts the next slide from where the page settles.
    m_slide->stop();
    m_from = m_index;
    // With three pages, index 2 wraps to 0, always forward.
    m_index = (m_index + 1) % int(m_pixmaps.size());
    m_progress = 0.0;
    m_slide->setDuration(m_slideMs);
    m_slide->setEasingCurve(m_curve);
    m_slide->start();
    emit pageChanged(m_index);
}

const QPixmap& Carousel::cover(int index) {
    // When the count of pictures changes, every cover is dropped and rebuilt on demand.
    if (m_covers.size() != m_pixmaps.size()) {
        m_covers.clear();
        m_covers.resize(m_pixmaps.size());
    }
    QPixmap& cached = m_covers[index];
    if (cached.isNull() || cached.size() != size()) {
        const QPixmap& pixmap = m_pixmaps.at(index);
        cached = QPixmap(size());
        if (pixmap.isNull()) {
            cached.fill(QColor(0x37, 0x47, 0x4F));
        } else {
            // Scaled to cover the whole area, cropped in the middle.
            const QPixmap scaled = pixmap.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // A 400x200 carousel given an 800x600 picture scales it to 400x300 and crops from y
            // 50.
            cached = scaled.copy((scaled.width() - width()) / 2, (scaled.height() - height()) / 2, width(), height());
        }
        // The shade is baked into the cached cover, so frames only blit.
        if (m_shade.isValid() && m_shade.alpha() > 0) QPainter(&cached).fillRect(cached.rect(), m_shade);
    }
    return cached;
}

void Carousel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_pixmaps.isEmpty() || width() <= 0 || height() <= 0) {
        p.fillRect(rect(), QColor(0x37, 0x47, 0x4F));
        if (m_shade.isValid()) p.fillRect(rect(), m_shade);
        return;
    }
    if (m_progress >= 1.0) {
        p.drawPixmap(0, 0, cover(m_index));
    } else {
        // At progress 0.25 and width 400, the offset is 100: the old page is drawn at -100 and the
        // new one at 300.
        const int offset = qRound(m_progress * width());
        p.drawPixmap(-offset, 0, cover(m_from));
        p.drawPixmap(width() - offset, 0, cover(m_index));
    }
    // Overlays are painted above both pages, in list order.
    for (const Overlay& overlay : std::as_const(m_overlays)) p.drawPixmap(overlay.at, overlay.pixmap);
}

} // namespace ui
