#pragma once
// Small pieces the quiz screens share beside the catalogue's plain-text and
// icon labels (catalogue_kit.h): letter badges, clearing a layout, button
// styles.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace quiz_widgets {

// "A" for 0, "B" for 1, ...
QString optionLetter(int position);
// A letter on a disc of `size`.
QLabel* letterBadge(const QString& letter, const QColor& background, const QColor& color, int size, QWidget* parent);
QString filledButtonStyle(const QColor& color);
QString outlinedButtonStyle(const QColor& color);

} // namespace quiz_widgets
