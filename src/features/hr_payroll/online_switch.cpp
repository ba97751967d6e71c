/*
 * Paints a pill-shaped track and a round knob: knob on the right in green over a translucent green
 * track when on, on the left in near-white over grey when off. A click only emits toggleRequested
 * with the opposite of m_on. The drawn state changes only when the owner calls setOn, which stores
 * the value and schedules a repaint.
 */
#include "features/hr_payroll/online_switch.h"

#include "platform/ui/colors.h"

#include <QPainter>

namespace hr {

OnlineSwitch::OnlineSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Online"));
    connect(this, &QAbstractButton::clicked, this, [this] { emit toggleRequested(!m_on); });
}

void OnlineSwitch::setOn(bool on) {
    m_on = on;
    update();
}

void OnlineSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(2, 5, width() - 4, height() - 10);
    QColor green = ui::Colors::green();
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? QColor(green.red(), green.green(), green.blue(), 120) : QColor(0xBD, 0xBD, 0xBD));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double d = height() - 4;
    // The knob's diameter is the height minus 4; at the 46 × 26 size hint it is 22, so it sits at
    // x = 1 when off and x = 46 − 22 − 1 = 23 when on.
    const QRectF knob(m_on ? width() - d - 1 : 1, 2, d, d);
    p.setBrush(m_on ? green : QColor(0xFA, 0xFA, 0xFA));
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawEllipse(knob);
}

} // namespace hr
