#include "platform/ui/carousel.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace ui {

Carousel::Carousel(QWidget* parent)
    : QWidget(parent), m_timer(new QTimer(this)), m_slide(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(m_timer, &QTimer::timeout, this, &Carousel::tick);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        update();
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        m_progress = 1.0;
        update();
    });
}

Carousel::~Carousel() = default;

void Carousel::setImages(const QStringList& paths) {
    m_paths = paths;
    m_pixmaps.clear();
    for (const QString& path : paths) m_pixmaps.append(QPixmap(path));
    m_slide->stop();
    m_index = m_from = 0;
    m_progress = 1.0;
    update();
}

void Carousel::startAutoPlay(int intervalMs, int slideMs, const QEasingCurve& curve) {
    m_slideMs = slideMs;
    m_curve = curve;
    m_timer->start(intervalMs);
}

void Carousel::stopAutoPlay() { m_timer->stop(); }
bool Carousel::isAutoPlaying() const { return m_timer->isActive(); }
int Carousel::interval() const { return m_timer->interval(); }
bool Carousel::isSliding() const { return m_slide->state() == QAbstractAnimation::Running; }

void Carousel::tick() {
    if (m_pixmaps.size() < 2) return;
    if (m_guard && !m_guard()) return;
    // A tick during a slide starts the next slide from where the page settles.
    m_slide->stop();
    m_from = m_index;
    m_index = (m_index + 1) % int(m_pixmaps.size());
    m_progress = 0.0;
    m_slide->setDuration(m_slideMs);
    m_slide->setEasingCurve(m_curve);
    m_slide->start();
    emit pageChanged(m_index);
}

void Carousel::drawCover(QPainter& p, const QPixmap& pixmap, const QRect& target) const {
    if (pixmap.isNull()) {
        p.fillRect(target, QColor(0x37, 0x47, 0x4F));
        return;
    }
    const QSize scaled = pixmap.size().scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const QRect source((scaled.width() - target.width()) / 2 * pixmap.width() / qMax(1, scaled.width()),
                       (scaled.height() - target.height()) / 2 * pixmap.height() / qMax(1, scaled.height()),
                       target.width() * pixmap.width() / qMax(1, scaled.width()),
                       target.height() * pixmap.height() / qMax(1, scaled.height()));
    p.drawPixmap(target, pixmap, source);
}

void Carousel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_pixmaps.isEmpty()) {
        p.fillRect(rect(), QColor(0x37, 0x47, 0x4F));
        return;
    }
    if (m_progress >= 1.0) {
        drawCover(p, m_pixmaps.at(m_index), rect());
        return;
    }
    const int offset = qRound(m_progress * width());
    drawCover(p, m_pixmaps.at(m_from), rect().translated(-offset, 0));
    drawCover(p, m_pixmaps.at(m_index), rect().translated(width() - offset, 0));
}

} // namespace ui
