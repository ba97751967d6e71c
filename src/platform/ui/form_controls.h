#pragma once
// Rules every form of the application shares, installed once on the
// application object:
// - the mouse wheel over a drop-down or number box that does not have the
//   keyboard focus scrolls the page around it and leaves the value alone
//   (such controls take focus by click or tab, never by wheel);
// - drop-down entries are drawn once, in one or two lines (the second from
//   DropDownDelegate::subtitleRole), cut with an ellipsis at the width of the
//   list, and a long entry never widens the drop-down or its page;
// - every drop-down shows the same chevron at its right end, inside its
//   border and clear of its rounded corners, whatever style sheet gives it
//   its border (forms draw no arrow of their own).

#include <QStyledItemDelegate>

class QApplication;

namespace ui {

void installFormControls(QApplication& app);

class DropDownDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int subtitleRole = Qt::UserRole + 100;

    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The texts as drawn in `width` pixels (tests and accessibility).
    static QStringList shownLines(const QStyleOptionViewItem& option, const QModelIndex& index, int width);
};

} // namespace ui
