#pragma once
// The checkout's message dialogs: an optional icon beside a bold title, a
// wrapped text, and flat buttons at the right end; each button closes the
// dialog with its value, which ui::showDialog returns.

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

class QDialog;
class QWidget;

struct CheckoutDialogButton {
    QString text;
    QVariant value;
    QString styleSheet;  // the button's whole style sheet
};

// `icon` empty shows the title alone; `textMinimumWidth` 0 leaves the text
// its natural width. The dialog is not shown yet.
QDialog* checkoutDialog(QWidget* parent, const QString& title, const QString& text,
                        const QList<CheckoutDialogButton>& buttons, const QString& icon = {},
                        const QColor& iconColour = {}, int textMinimumWidth = 0);
