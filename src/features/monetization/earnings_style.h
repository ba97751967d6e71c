#pragma once
// Drawing pieces shared by the creator-earnings screens: cards, tinted icon
// squares, texts in a given size and colour, full-width buttons.

#include "platform/ui/colors.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <exception>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
namespace ui {
class CircularProgressIndicator;
}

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
// The small white spinner a filled button shows while its work runs.
ui::CircularProgressIndicator* buttonSpinner(QPushButton* button);

// The light-blue card of notes: an info icon and `title`, then what the
// caller adds to the returned column (the card is its parent widget).
QVBoxLayout* infoCard(const QString& title);

// `frame` laid out as a row: a 44 px icon square in `colour`, then a column
// of texts 2 px apart that takes the free width. What follows the texts
// goes into `row`.
struct IconRow {
    QHBoxLayout* row;
    QVBoxLayout* texts;
};
IconRow iconRow(QWidget* frame, const QString& icon, const QColor& colour, int padding, int spacing);

// A failed action: prints `context` and the error, and shows "Error: <error>"
// in a red bar on `screen` while it is still there (null once it is gone).
void reportError(QWidget* screen, const QString& context, const std::exception& error);

} // namespace earnings
