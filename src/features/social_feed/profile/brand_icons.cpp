/*
 * Draws small network glyphs into icons and maps a network key to its display colour. brandIcon
 * paints at twice the requested size with a device pixel ratio of 2. It draws an outlined frame
 * with a ring, a filled curved shape, or a lettered tile, depending on the network string.
 * brandColour falls back to grey for unknown keys.
 */
#include "features/social_feed/profile/brand_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QColor brandColour(const QString& network) {
    if (network == QLatin1String("instagram")) return QColor(0x9C, 0x27, 0xB0);  // purple
    if (network == QLatin1String("twitter")) return QColor(0x21, 0x96, 0xF3);    // blue
    if (network == QLatin1String("linkedin")) return QColor(0x0D, 0x47, 0xA1);   // dark blue
    return QColor(0x75, 0x75, 0x75);
}

QIcon brandIcon(const QString& network, const QColor& colour, int size) {
    const qreal scale = 2.0;  // drawn at twice the size for sharp edges
    // A size of 20 gives a 40 by 40 pixel buffer that still lays out as 20 by 20.
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The stroke grows with the icon but never drops below 1.5: size 20 gives about 1.82, and size
    // 11 or less gives 1.5.
    const qreal stroke = std::max(1.5, s / 11.0);
    if (network == QLatin1String("instagram")) {
        p.setPen(QPen(colour, stroke));
        p.setBrush(Qt::NoBrush);
        // A frame inset 12% on every side, with a centred ring and a small filled dot near its
        // top-right corner.
        const QRectF box(s * 0.12, s * 0.12, s * 0.76, s * 0.76);
        p.drawRoundedRect(box, s * 0.22, s * 0.22);
        p.drawEllipse(box.center(), s * 0.18, s * 0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(s * 0.69, s * 0.31), s * 0.05, s * 0.05);
    } else if (network == QLatin1String("twitter")) {
        // A bird's body as one curved shape.
        QPainterPath bird;
        bird.moveTo(s * 0.10, s * 0.74);
        bird.cubicTo(s * 0.40, s * 0.82, s * 0.80, s * 0.66, s * 0.82, s * 0.32);
        bird.lineTo(s * 0.92, s * 0.22);
        bird.lineTo(s * 0.80, s * 0.24);
        bird.cubicTo(s * 0.72, s * 0.14, s * 0.52, s * 0.16, s * 0.50, s * 0.36);
        bird.cubicTo(s * 0.34, s * 0.36, s * 0.22, s * 0.28, s * 0.14, s * 0.20);
        bird.cubicTo(s * 0.12, s * 0.36, s * 0.20, s * 0.46, s * 0.28, s * 0.50);
        bird.cubicTo(s * 0.22, s * 0.52, s * 0.18, s * 0.50, s * 0.16, s * 0.48);
        bird.cubicTo(s * 0.20, s * 0.58, s * 0.28, s * 0.62, s * 0.36, s * 0.64);
        bird.cubicTo(s * 0.28, s * 0.70, s * 0.20, s * 0.74, s * 0.10, s * 0.74);
        bird.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(bird);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84), s * 0.14, s * 0.14);
        QFont font;
        font.setBold(true);
        font.setPixelSize(int(s * 0.5));
        p.setFont(font);
        p.setPen(Qt::white);
        // The text box is shifted down by 4% of the size.
        p.drawText(QRectF(0, s * 0.04, s, s), Qt::AlignCenter, QStringLiteral("in"));
    }
    p.end();
    return QIcon(pixmap);
}
