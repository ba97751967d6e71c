/*
 * Turns a left-button press followed by a left-button release inside the frame into tapped(). The
 * press only sets m_pressed and the release checks it, so a drag that ends outside the frame emits
 * nothing, and neither does a release whose press the frame did not take. setTappable switches
 * both this reaction and the cursor.
 */
#include "platform/ui/tap_frame.h"

#include <QMouseEvent>

namespace ui {

TapFrame::TapFrame(QWidget* parent) : QFrame(parent) { setTappable(true); }

void TapFrame::setTappable(bool tappable) {
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TapFrame::mousePressEvent(QMouseEvent* event) {
    if (m_tappable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TapFrame::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    // Cleared before the checks so every release, even one passed on to QFrame, ends the press.
    m_pressed = false;
    if (m_tappable && wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit tapped();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace ui
