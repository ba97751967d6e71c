/*
 * Draws a blurred rounded-rectangle shadow as a sibling widget stacked under its target. It is
 * sized to the target's geometry plus margin() on each side. The event filter on the target
 * re-places the shadow on moves, resizes, visibility and z-order changes and reparenting, and the
 * target's destruction deletes it. paintEvent rebuilds the cached image only when the widget's
 * size changes, then blits only the four border bands.
 */
#include "platform/ui/cached_shadow.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <cmath>

namespace ui {

// Sharing the target's parent puts both geometries in the same coordinates.
CachedShadow::CachedShadow(QWidget* target, qreal radius, qreal blur, qreal dy, const QColor& color)
    : QWidget(target->parentWidget()), m_target(target), m_radius(radius), m_blur(blur), m_dy(dy), m_color(color) {
    // Clicks pass through to whatever lies under the shadow.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

// With blur 12 and dy -3.5, the margin is ceil(15.5) = 16.
int CachedShadow::margin() const { return int(std::ceil(m_blur + std::abs(m_dy))); }

bool CachedShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::ParentChange:
            // follow() hides the shadow when the new parent is null.
            setParent(m_target->parentWidget());
            follow();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    // The filter never consumes an event; the target still receives everything.
    return QWidget::eventFilter(watched, event);
}

void CachedShadow::follow() {
    if (!m_target || !parentWidget() || m_target->isHidden()) {
        hide();
        return;
    }
    const int m = margin();
    setGeometry(m_target->geometry().adjusted(-m, -m, m, m));
    // Restacked on every follow, since the target's z-order may have changed.
    stackUnder(m_target);
    show();
}

void CachedShadow::paintEvent(QPaintEvent* event) {
    if (!m_target) return;
    const QSize targetSize = m_target->size();
    // A move alone keeps the old image; only a new size rebuilds it and increments m_renders.
    if (m_image.size() != size()) {
        // The effect, once, on a rounded rectangle of the target's size; then
        // the middle is cleared, where the target paints itself.
        m_image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        QPainterPath shape;
        // The shape sits margin() in from the edges so that the blur and offset fit inside the
        // image.
        shape.addRoundedRect(QRectF(QPointF(margin(), margin()), targetSize), m_radius, m_radius);
        QGraphicsScene scene(QRectF(QPointF(0, 0), size()));
        // The scene owns the item and the item owns the effect, so both go when the scene leaves
        // scope.
        auto* item = new QGraphicsPathItem(shape);
        item->setPen(Qt::NoPen);
        item->setBrush(Qt::black);
        auto* effect = new QGraphicsDropShadowEffect;
        effect->setBlurRadius(m_blur);
        effect->setOffset(0, m_dy);
        effect->setColor(m_color);
        item->setGraphicsEffect(effect);
        scene.addItem(item);
        QPainter image(&m_image);
        scene.render(&image, QRectF(m_image.rect()), scene.sceneRect());
        // Clear mode makes the target's own area fully transparent.
        image.setCompositionMode(QPainter::CompositionMode_Clear);
        image.fillPath(shape, Qt::transparent);
        ++m_renders;
    }
    // Only the rim: the middle is clear, and the target repaints over it
    // often (every frame of an animation), so it is not drawn at all.
    QPainter p(this);
    // With margin 16 and radius 8, rim is 24; on a 200x100 widget, the bands are the top and
    // bottom 200x24 and two 24x52 sides starting at y 24.
    const int rim = margin() + int(std::ceil(m_radius));
    const QRect all = rect();
    const QRect bands[] = {
        QRect(0, 0, all.width(), rim),
        QRect(0, all.height() - rim, all.width(), rim),
        QRect(0, rim, rim, all.height() - 2 * rim),
        QRect(all.width() - rim, rim, rim, all.height() - 2 * rim),
    };
    for (const QRect& band : bands) {
        // Only the parts of each band inside the dirty rectangle are drawn.
        const QRect part = band.intersected(event->rect());
        if (!part.isEmpty()) p.drawImage(part.topLeft(), m_image, part);
    }
}

} // namespace ui
