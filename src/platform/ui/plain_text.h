#pragma once
// Text from the backend or a user is never rendered as markup. Labels set
// Qt::PlainText; tool tips have no such switch (Qt renders any tip that
// looks like HTML as HTML), so a tip is given escaped.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace ui {

// The text of a button, tab or menu entry that shows `text` literally: an
// "&" there marks a keyboard shortcut, so each is doubled.
QString plainButtonText(const QString& text);

// A tool tip that shows `text` literally, markup and all.
QString plainToolTip(const QString& text);

// A label that shows `text` literally, in the label's font at `px` pixels
// with `weight`, coloured through its palette (cheaper than a style sheet
// where lists build many).
QLabel* plainLabel(const QString& text, int px, QFont::Weight weight = QFont::Normal,
                   const QColor& colour = QColor(0, 0, 0, 222), QWidget* parent = nullptr);

} // namespace ui
