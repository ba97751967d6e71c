/*
 * Draws a fixed 2*radius square as a background disc with centred letters. A non-empty URL adds a
 * child NetworkImage, clipped by its corner radius, over the disc. When that picture reports
 * failure it is deleted and the letters show again.
 */
#include "platform/ui/circle_avatar.h"

#include "platform/ui/network_image.h"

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
    // Any earlier picture is removed at once, and each URL gets a fresh child.
    delete m_image;
    m_image = nullptr;
    if (!url.isEmpty()) {
        auto* image = new NetworkImage(this);
        image->setFit(NetworkImage::Fit::cover);
        image->setCornerRadius(m_radius);
        image->setPlaceholderColor(m_background);
        image->setGeometry(rect());
        // A picture that cannot be shown gives way to the letters.
        connect(image, &NetworkImage::stateChanged, this, [this, image](NetworkImage::State state) {
            // Only the current picture's failure matters; one already replaced is ignored.
            if (state == NetworkImage::State::failed && m_image == image) {
                m_image = nullptr;
                // deleteLater, because this runs inside the image's own signal.
                image->deleteLater();
                update();
            }
        });
        image->setUrl(url);
        image->show();
        m_image = image;
    }
    update();
}

void CircleAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawEllipse(rect());
    // The letters are skipped while a picture covers the disc.
    if (m_image || m_letters.isEmpty()) return;
    QFont f = font();
    // Radius 20 gives 16 px letters; radius 8 gives 6, raised to the minimum of 8.
    f.setPixelSize(std::max(8, int(m_radius * 0.8)));
    f.setBold(m_bold);
    painter.setFont(f);
    painter.setPen(m_letterColor);
    painter.drawText(rect(), Qt::AlignCenter, m_letters);
}

} // namespace ui
