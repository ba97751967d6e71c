#pragma once
// Small pieces the quiz screens share: plain-text labels (question and
// option texts are shown as typed, never as markup), icons, letter badges
// and button styles.

#include <QColor>
#include <QString>

class QLabel;
class QLayout;
class QWidget;

namespace quiz_widgets {

// "A" for 0, "B" for 1, ...
QString optionLetter(int position);
QLabel* plainLabel(const QString& text, const QString& style, QWidget* parent);
// A Material icon as a label (property "icon" names it).
QLabel* iconLabel(const QString& ligature, const QColor& color, int size, QWidget* parent);
// A letter on a disc of `size`.
QLabel* letterBadge(const QString& letter, const QColor& background, const QColor& color, int size, QWidget* parent);
// Removes every item; widgets are hidden and deleted later.
void clearLayout(QLayout* layout);
QString filledButtonStyle(const QColor& color);
QString outlinedButtonStyle(const QColor& color);

} // namespace quiz_widgets
