#include "features/monetization/earnings_style.h"

#include "platform/ui/plain_text.h"

#include "platform/ui/fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace earnings {

QString rgba(const QColor& colour, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(int(opacity * 255 + 0.5));
}

QFrame* card(const QColor& ground, const QColor& border, int borderWidth, int radius) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("earningsCard"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    const QString borderText = borderWidth > 0
                                   ? QStringLiteral("%1px solid %2").arg(borderWidth).arg(rgba(border, border.alphaF()))
                                   : QStringLiteral("none");
    frame->setStyleSheet(QStringLiteral("QFrame#earningsCard { background: %1; border: %2; border-radius: %3px; }")
                             .arg(rgba(ground, ground.alphaF()), borderText)
                             .arg(radius));
    return frame;
}

QWidget* iconSquare(const QString& icon, const QColor& colour, int size, int iconSize) {
    auto* square = new QLabel;
    square->setObjectName(QStringLiteral("iconSquare"));
    square->setFixedSize(size, size);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(ui::materialIcon(icon, colour, iconSize).pixmap(iconSize, iconSize));
    square->setStyleSheet(QStringLiteral("QLabel#iconSquare { background: %1; border-radius: %2px; }")
                              .arg(rgba(colour, 0.1))
                              .arg(size / 5));
    return square;
}

QLabel* text(const QString& content, int px, QFont::Weight weight, const QColor& colour) {
    return ui::plainLabel(content, px, weight, colour);
}

QLabel* heading(const QString& content) {
    QLabel* label = text(content, 18, QFont::Bold);
    label->setObjectName(QStringLiteral("sectionHeading"));
    return label;
}

QPushButton* filledButton(const QString& label, const QColor& colour, const QString& icon) {
    auto* button = new QPushButton(label);
    if (!icon.isEmpty()) {
        button->setIcon(ui::materialIcon(icon, Qt::white, 20));
        button->setIconSize(QSize(20, 20));
    }
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(48);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                         " font-size: 15px; font-weight: 600; padding: 0 16px; }"
                                         "QPushButton:disabled { background: #BDBDBD; color: white; }")
                              .arg(colour.name()));
    return button;
}

} // namespace earnings
