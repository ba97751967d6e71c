/*
 * Factory helpers for the earnings screens. Each returns a new, unparented widget or layout styled
 * with an object-name-scoped style sheet, so the style does not spread to child widgets. rgba
 * turns a colour plus an opacity into the style-sheet text that card and iconSquare use. infoCard
 * and iconRow return layouts whose parent widget is the card or frame they lay out. reportError
 * prints a failure and, while the screen still exists, shows it in a bar.
 */
#include "features/monetization/earnings_style.h"

#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/progress_indicator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    // The border keeps the colour's own alpha, so the default Qt::transparent draws nothing even
    // with a width. A width of 0 writes "none".
    const QString borderText = borderWidth > 0
                                   ? QStringLiteral("%1px solid %2").arg(borderWidth).arg(rgba(border, border.alphaF()))
                                   : QStringLiteral("none");
    // The #earningsCard selector limits the rule to this frame, so nested QFrames keep their own
    // look.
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
    // An empty icon name leaves the button text-only.
    if (!icon.isEmpty()) {
        button->setIcon(ui::materialIcon(icon, Qt::white, 20));
        button->setIconSize(QSize(20, 20));
    }
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(48);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The disabled rule gives the grey look that the dashboard's "Minimum $10 required" button
    // relies on.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                         " font-size: 15px; font-weight: 600; padding: 0 16px; }"
                                         "QPushButton:disabled { background: #BDBDBD; color: white; }")
                              .arg(colour.name()));
    return button;
}

ui::CircularProgressIndicator* buttonSpinner(QPushButton* button) {
    // The spinner is a child of the button, so it is deleted with it. The caller places it, for
    // example with a layout on the button.
    auto* spinner = new ui::CircularProgressIndicator(button, 20);
    spinner->setColor(Qt::white);
    spinner->setStrokeWidth(2);
    return spinner;
}

QVBoxLayout* infoCard(const QString& title) {
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("info"), QColor(0x19, 0x76, 0xD2), 20).pixmap(20, 20));
    titleRow->addWidget(icon);
    titleRow->addWidget(text(title, 15, QFont::Bold, QColor(0x0D, 0x47, 0xA1)), 1);
    // The card becomes the column's parent widget. Callers reach the card through parentWidget()
    // on the returned layout.
    auto* column = new QVBoxLayout(card(QColor(0xE3, 0xF2, 0xFD), QColor(0xBB, 0xDE, 0xFB), 1));
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addLayout(titleRow);
    return column;
}

IconRow iconRow(QWidget* frame, const QString& icon, const QColor& colour, int padding, int spacing) {
    // The row is installed on frame. texts has no parent until it is added to the row two lines
    // below.
    const IconRow laidOut{new QHBoxLayout(frame), new QVBoxLayout};
    laidOut.row->setContentsMargins(16, padding, 16, padding);
    laidOut.row->setSpacing(spacing);
    // Fixed at a 44 px square with a 24 px icon, whatever padding and spacing are given.
    laidOut.row->addWidget(iconSquare(icon, colour, 44, 24));
    laidOut.texts->setSpacing(2);
    laidOut.row->addLayout(laidOut.texts, 1);
    return laidOut;
}

void reportError(QWidget* screen, const QString& context, const std::exception& error) {
    const QString message = base::errorText(error);
    base::consolePrint(context + message);
    // A null screen, such as a QPointer whose widget is gone, only prints.
    if (screen) ui::showErrorBar(screen, QStringLiteral("Error: ") + message);
}

} // namespace earnings
