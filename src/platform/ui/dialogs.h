#pragma once
// Modal dialogs and bottom sheets whose result can be awaited:
//
//   auto dialog = new QDialog(this);  ...  // buttons call ui::closeDialog(button, value)
//   QVariant choice = co_await ui::showDialog(dialog);
//
// The dialog is window-modal, does not block the event loop, and is deleted
// after it closes. A dialog dismissed without a value (Escape, the window's
// close button, reject()) completes with an invalid QVariant.

#include <QCoroTask>
#include <QString>
#include <QVariant>

class QDialog;
class QWidget;

namespace ui {

QCoro::Task<QVariant> showDialog(QDialog* dialog);

// A sheet that slides up from the bottom edge of `parent`'s window, full
// width, holding `content`. Dismissed by Escape or a click outside it.
// By default it is as high as its content needs, at most nine tenths of the
// window. With `fullHeight`, for content that scrolls by itself, it takes the
// whole height: inside a window with a navigator it is a route of that
// navigator (pushed above the current page, which shows dimmed in a strip
// above it), so pages the content pushes open above the sheet; it is
// dismissed by Escape, by its drag handle (clicked or dragged down) or by a
// click on the dimmed strip. Without a navigator it is a dialog.
// A `draggable` sheet is such a route too, but opens at 90 % of the window's
// height; dragging its handle moves its top edge between 50 % and 95 % of the
// height (pulled well below 50 % it is dismissed, as by a click on the dimmed
// page above it or by Escape). Without a navigator it is a dialog 90 % high.
enum class SheetHeight { content, fullHeight, draggable };
QCoro::Task<QVariant> showModalBottomSheet(QWidget* parent, QWidget* content,
                                           SheetHeight height = SheetHeight::content);


// Closes the dialog or sheet that contains `inside` with `value`.
void closeDialog(QWidget* inside, const QVariant& value = {});

// A simple alert with a title, a text and buttons (left to right); completes
// with the index of the pressed button, or -1 when dismissed.
QCoro::Task<int> showAlert(QWidget* parent, const QString& title, const QString& text,
                           const QStringList& buttons);

// The dialog shown while the dialog or sheet is open, for tests: the most
// recently opened one still visible, or null.
QDialog* activeModal();

} // namespace ui
