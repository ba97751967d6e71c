#include "platform/ui/circle_avatar.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

CircleAvatar::CircleAvatar(int radius, QWidget* parent) : QWidget(parent), m_radius(radius) {
    setFixedSize(2 * radius, 2 * radius);
}

void CircleAvatar::setLetters(const QString& letters, const QColor& color, bool bold) {
    m_letters = letters;
    m_letterColor = color;
    m_bold = bold;
    update();
}

void CircleAvatar::setBackground(const QColor& background) {
    m_background = background;
    update();
}

void CircleAvatar::setImageUrl(const QString& url) {
    m_imageUrl = url;
    update();
}

void CircleAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawEllipse(rect());
    if (m_image || m_letters.isEmpty()) return;
    QFont f = font();
    f.setPixelSize(std::max(8, int(m_radius * 0.8)));
    f.setBold(m_bold);
    painter.setFont(f);
    painter.setPen(m_letterColor);
    painter.drawText(rect(), Qt::AlignCenter, m_letters);
}

} // namespace ui
