#pragma once
// Text from the backend or a user is never rendered as markup. Labels set
// Qt::PlainText; tool tips have no such switch (Qt renders any tip that
// looks like HTML as HTML), so a tip is given escaped.

#include <QString>

namespace ui {

// A tool tip that shows `text` literally, markup and all.
QString plainToolTip(const QString& text);

} // namespace ui
