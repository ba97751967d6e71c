#pragma once
// The frame of a plain page: its ground and column, a scrolling column of
// limited width centred in a wide window, and emptying a layout that is
// built again.

#include <QColor>
#include <QMargins>
#include <QString>

class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ui {

// Names `page`, paints its ground in `ground` (through a style sheet naming
// it) and gives it a column without margins or spacing, which it returns.
QVBoxLayout* plainPage(QWidget* page, const QString& objectName, const QColor& ground);

// Puts `column` on a page named `pageName` inside `scroll`: at most
// `maxWidth` wide, centred, with `margins` around it. The scroll area fits
// the page to its width and never scrolls sideways. Returns the column's
// layout, without margins or spacing.
QVBoxLayout* centredColumn(QScrollArea* scroll, const QString& pageName, QWidget* column, int maxWidth,
                           const QMargins& margins);

// Takes every item out of `layout`: its widgets are hidden at once and
// deleted later (a button may be removing its own row from its click
// handler), inner layouts are emptied the same way and deleted.
void clearLayout(QLayout* layout);

} // namespace ui
