/*
 * Keeps its pages as children laid in a strip. m_offset, counted in pages, says where the strip
 * stands, and place() turns it into geometry after every change. animateToPage drives m_offset
 * through one QVariantAnimation while m_target already holds the destination. Swipes and key
 * presses therefore step from the destination, not from the page half in view. jumpToPage sets
 * both values at once.
 */
#include "platform/ui/page_view.h"

#include <QKeyEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace ui {

PageView::PageView(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this)) {
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Each frame moves the strip; at offset 0.5, page 0 is half out and page 1 half in.
        m_offset = value.toReal();
        place();
    });
}

void PageView::addPage(QWidget* page) {
    page->setParent(this);
    m_pages.push_back(page);
    place();
    page->show();
}

QWidget* PageView::page(int index) const {
    return index >= 0 && index < count() ? m_pages[size_t(index)] : nullptr;
}

void PageView::animateToPage(int index, int durationMs, const QEasingCurve& curve) {
    if (index < 0 || index >= count()) return;
    // Starting from the current m_offset lets an interrupted slide turn round from wherever it is.
    m_animation->stop();
    const bool changed = index != m_target;
    m_target = index;
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(qreal(index));
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    m_animation->start();
    // Only a new target emits, so repeating a move already under way stays silent.
    if (changed) emit pageChanged(index);
}

void PageView::jumpToPage(int index) {
    if (index < 0 || index >= count()) return;
    // Stopped first, or a pending frame would overwrite the offset.
    m_animation->stop();
    const bool changed = index != m_target;
    m_target = index;
    m_offset = index;
    place();
    if (changed) emit pageChanged(index);
}

bool PageView::isMoving() const { return m_animation->state() == QAbstractAnimation::Running; }

void PageView::setSwipeEnabled(bool enabled) { m_swipeEnabled = enabled; }

void PageView::setOrientation(Qt::Orientation orientation) {
    m_orientation = orientation;
    place();
}

void PageView::resizeEvent(QResizeEvent*) {
    place();
}

void PageView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const bool vertical = m_orientation == Qt::Vertical;
    const int along = vertical ? delta.y() : delta.x();
    const int across = vertical ? delta.x() : delta.y();
    // Gestures mostly across the paging axis, and every gesture while swiping is off, go to the
    // base class and can reach a scrolling parent.
    if (!m_swipeEnabled || std::abs(along) <= std::abs(across)) {
        QWidget::wheelEvent(event);
        return;
    }
    m_swipeAccumulated += along;
    // 120 is one wheel notch. Smaller touchpad deltas add up and opposite ones cancel. Negative
    // (down or left) moves forward. At either end animateToPage ignores the index, but the sum
    // still resets.
    if (std::abs(m_swipeAccumulated) >= 120) {
        const int next = m_target + (m_swipeAccumulated < 0 ? 1 : -1);
        m_swipeAccumulated = 0;
        animateToPage(next, 300, QEasingCurve::InOutCubic);
    }
    event->accept();
}

void PageView::keyPressEvent(QKeyEvent* event) {
    if (!m_swipeEnabled) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool vertical = m_orientation == Qt::Vertical;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_PageDown: step = 1; break;
    case Qt::Key_PageUp: step = -1; break;
    case Qt::Key_Down: step = vertical ? 1 : 0; break;
    case Qt::Key_Up: step = vertical ? -1 : 0; break;
    case Qt::Key_Right: step = vertical ? 0 : 1; break;
    case Qt::Key_Left: step = vertical ? 0 : -1; break;
    default: break;
    }
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Past either end the index is out of range and nothing moves, though the key is still
    // accepted.
    animateToPage(m_target + step, 300, QEasingCurve::InOutCubic);
    event->accept();
}

void PageView::place() {
    const bool vertical = m_orientation == Qt::Vertical;
    const int extent = vertical ? height() : width();
    for (int i = 0; i < count(); ++i) {
        QWidget* p = m_pages[size_t(i)];
        // For width 400 and offset 0.25, page 1 lands at x 300 and page 0 at x -100.
        const int at = int(std::lround((i - m_offset) * extent));
        if (vertical) p->setGeometry(0, at, width(), height());
        else p->setGeometry(at, 0, width(), height());
        // Pages entirely out of view are hidden so focus and tests see only
        // what the user sees.
        p->setVisible(at > -extent && at < extent);
    }
}

} // namespace ui
