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
// window; with `fullHeight` it may take the whole height of the window (and
// does when its content asks for that much).
enum class SheetHeight { content, fullHeight };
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
