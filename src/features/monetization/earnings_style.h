#pragma once
// Drawing pieces shared by the creator-earnings screens: cards, tinted icon
// squares, texts in a given size and colour, full-width buttons.

#include "platform/ui/colors.h"

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace earnings {

// The colours the earnings screens (and the course analytics) share.
inline const QColor kBlue = ui::Colors::blue();
inline const QColor kGreen = ui::Colors::green();
inline const QColor kRed = ui::Colors::red();
inline const QColor kGrey(0x75, 0x75, 0x75);
inline const QColor kLightGrey(0xE0, 0xE0, 0xE0);

// `colour` with the given opacity (0..1), as a style-sheet colour.
QString rgba(const QColor& colour, double opacity);

// A card: rounded frame with the given ground and border.
QFrame* card(const QColor& ground, const QColor& border = Qt::transparent, int borderWidth = 0,
             int radius = 12);
// A Material icon on a rounded square tinted with `colour` at 10 %.
QWidget* iconSquare(const QString& icon, const QColor& colour, int size = 40, int iconSize = 22);
// A plain-text label.
QLabel* text(const QString& content, int px, QFont::Weight weight = QFont::Normal,
             const QColor& colour = QColor(0, 0, 0, 222));
// A section heading.
QLabel* heading(const QString& content);
// A full-width filled button with an optional leading icon.
QPushButton* filledButton(const QString& label, const QColor& colour, const QString& icon = {});

} // namespace earnings
