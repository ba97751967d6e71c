#include "platform/ui/page_view.h"

#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace ui {

PageView::PageView(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this)) {
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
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
    m_animation->stop();
    const bool changed = index != m_target;
    m_target = index;
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(qreal(index));
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    m_animation->start();
    if (changed) emit pageChanged(index);
}

void PageView::jumpToPage(int index) {
    if (index < 0 || index >= count()) return;
    m_animation->stop();
    const bool changed = index != m_target;
    m_target = index;
    m_offset = index;
    place();
    if (changed) emit pageChanged(index);
}

void PageView::resizeEvent(QResizeEvent*) {
    place();
}

void PageView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (!m_swipeEnabled || std::abs(delta.x()) <= std::abs(delta.y())) {
        QWidget::wheelEvent(event);
        return;
    }
    m_swipeAccumulated += delta.x();
    if (std::abs(m_swipeAccumulated) >= 120) {
        const int next = m_target + (m_swipeAccumulated < 0 ? 1 : -1);
        m_swipeAccumulated = 0;
        animateToPage(next, 300, QEasingCurve::InOutCubic);
    }
    event->accept();
}

void PageView::place() {
    const int w = width();
    for (int i = 0; i < count(); ++i) {
        QWidget* p = m_pages[size_t(i)];
        const int x = int(std::lround((i - m_offset) * w));
        p->setGeometry(x, 0, w, height());
        // Pages entirely out of view are hidden so focus and tests see only
        // what the user sees.
        p->setVisible(x > -w && x < w);
    }
}

} // namespace ui
