/*
 * Builds the checkout's message dialogs from a title, a text and a list of button specs. It lays
 * out a heading row with the optional icon and the bold title, then the wrapped text, then a
 * right-aligned row of flat buttons. Each button closes the dialog through ui::closeDialog with
 * its own value. The dialog comes back parented to `parent`, not yet shown.
 */
#include "core/widgets/checkout/checkout_dialog.h"

#include "core/widgets/style/widget_style.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QDialog* checkoutDialog(QWidget* parent, const QString& title, const QString& text,
                        const QList<CheckoutDialogButton>& buttons, const QString& icon, const QColor& iconColour,
                        int textMinimumWidth) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    if (!icon.isEmpty()) head->addWidget(wstyle::iconLabel(icon, iconColour, 28));
    head->addWidget(wstyle::text(title, 20, QFont::Bold));
    head->addStretch();
    col->addLayout(head);
    auto* body = wstyle::text(text, 15);
    body->setWordWrap(true);
    if (textMinimumWidth > 0) body->setMinimumWidth(textMinimumWidth);
    col->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // The buttons appear left to right in the order of `buttons`; an empty list gives a dialog
    // with no button row content.
    for (const CheckoutDialogButton& spec : buttons) {
        auto* button = new QPushButton(spec.text, dialog);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(spec.styleSheet);
        // The value is copied into the lambda because `spec` refers into the caller's list, which
        // need not outlive the dialog.
        const QVariant value = spec.value;
        QObject::connect(button, &QPushButton::clicked, dialog, [button, value] { ui::closeDialog(button, value); });
        row->addWidget(button);
    }
    col->addLayout(row);
    return dialog;
}
