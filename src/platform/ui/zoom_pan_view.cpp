/*
 * Places the content widget at m_offset, sized to the view times m_scale. Every change (zoom,
 * reset, drag, resize) ends in clampAndPlace, which pulls the offset back into range and then
 * moves the content and sets the cursor. The content ignores the mouse, so the view handles every
 * input itself: a press starts a drag only when zoomed in, and gestures, Ctrl+wheel and double
 * clicks all lead to zoomTo or reset.
 */
#include "platform/ui/zoom_pan_view.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ui {

ZoomPanView::ZoomPanView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zoomPanView"));
}

void ZoomPanView::setContent(QWidget* content) {
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        // Mouse input goes to the view, which drags and zooms the content.
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_content->show();
    }
    // New content always starts at scale 1 and offset 0.
    reset();
}

void ZoomPanView::zoomTo(qreal scale, const QPointF& focus) {
    const qreal next = std::clamp(scale, kMinScale, kMaxScale);
    // If the clamped scale equals the current one, nothing changes and no signal is sent, as when
    // asking for 5 while at 4.
    if (qFuzzyCompare(next, m_scale)) return;
    // The content point under `focus` stays under it.
    const QPointF contentPoint = (focus - m_offset) / m_scale;
    m_scale = next;
    m_offset = focus - contentPoint * m_scale;
    clampAndPlace();
    emit scaleChanged(m_scale);
}

void ZoomPanView::reset() {
    const bool changed = !qFuzzyCompare(m_scale, 1.0);
    m_scale = 1.0;
    m_offset = QPointF();
    clampAndPlace();
    if (changed) emit scaleChanged(m_scale);
}

void ZoomPanView::clampAndPlace() {
    const QSizeF scaled = QSizeF(size()) * m_scale;
    // The content always covers the view: no gap beside it.
    m_offset.setX(std::clamp(m_offset.x(), width() - scaled.width(), 0.0));
    m_offset.setY(std::clamp(m_offset.y(), height() - scaled.height(), 0.0));
    if (m_content)
        m_content->setGeometry(QRectF(m_offset, scaled).toAlignedRect());
    // An open hand means the content can be dragged, a closed hand that it is being dragged.
    setCursor(m_scale > 1.0 ? (m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor) : Qt::ArrowCursor);
}

bool ZoomPanView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture value is a relative change: 0.1 gives 1.1 times the current scale,
            // clamped by zoomTo.
            zoomTo(m_scale * (1.0 + gesture->value()), gesture->position());
            return true;
        }
        if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            if (m_scale > 1.0) reset();
            else zoomTo(2.0, gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomPanView::resizeEvent(QResizeEvent*) {
    clampAndPlace();
}

void ZoomPanView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();  // plain turns belong to the parent
        return;
    }
    // One notch is 120 angle units. One notch up multiplies the scale by 1.25 and one down divides
    // by it; two notches up from 1 give 1.5625.
    const qreal steps = event->angleDelta().y() / 120.0;
    zoomTo(m_scale * std::pow(1.25, steps), event->position());
    event->accept();
}

void ZoomPanView::mousePressEvent(QMouseEvent* event) {
    // At scale 1 there is nothing to pan, so the press goes to the parent.
    if (event->button() != Qt::LeftButton || m_scale <= 1.0) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_dragStart = event->position();
    // Moves are measured from the press rather than step by step, so clamping during a drag does
    // not pile up.
    m_offsetAtDragStart = m_offset;
    // Called here to switch to the closed-hand cursor.
    clampAndPlace();
    event->accept();
}

void ZoomPanView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_offset = m_offsetAtDragStart + (event->position() - m_dragStart);
    clampAndPlace();
    event->accept();
}

void ZoomPanView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    clampAndPlace();
    event->accept();
}

void ZoomPanView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A double click toggles between the whole view and 2x at the pointer.
    if (m_scale > 1.0) reset();
    else zoomTo(2.0, event->position());
    event->accept();
}

} // namespace ui
