#include "platform/ui/dialogs.h"

#include "platform/ui/completion.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace ui {
namespace {
const char* kResultProperty = "_ui_dialog_result";

std::vector<QPointer<QDialog>>& openModals() {
    static std::vector<QPointer<QDialog>> list;
    return list;
}

QCoro::Task<QVariant> runModal(QDialog* dialog) {
    auto completion = std::make_shared<detail::Completion>();
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int) {
        completion->complete(dialog->property(kResultProperty));
    });
    // A dialog destroyed without finishing still releases its awaiter.
    QObject::connect(dialog, &QObject::destroyed, [completion] { completion->complete(QVariant()); });
    auto& modals = openModals();
    std::erase_if(modals, [](const QPointer<QDialog>& d) { return d.isNull(); });
    modals.push_back(dialog);
    dialog->open();
    return detail::awaitCompletion(completion);
}
} // namespace

QCoro::Task<QVariant> showDialog(QDialog* dialog) { return runModal(dialog); }

QCoro::Task<QVariant> showModalBottomSheet(QWidget* parent, QWidget* content, SheetHeight heightMode) {
    QWidget* window = parent ? parent->window() : nullptr;
    auto* sheet = new QDialog(window, Qt::FramelessWindowHint | Qt::Dialog);
    sheet->setObjectName(QStringLiteral("bottomSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("#bottomSheet { background: white; border-top-left-radius: 16px;"
                                        " border-top-right-radius: 16px; }"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(content);
    if (window) {
        sheet->setFixedWidth(window->width());
        sheet->adjustSize();
        const int limit = heightMode == SheetHeight::fullHeight ? window->height() : window->height() * 9 / 10;
        const int height = std::min(sheet->sizeHint().height(), limit);
        sheet->resize(window->width(), height);
        sheet->move(window->mapToGlobal(QPoint(0, window->height() - height)));
    }
    return runModal(sheet);
}

void closeDialog(QWidget* inside, const QVariant& value) {
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->setProperty(kResultProperty, value);
            dialog->done(value.isValid() ? QDialog::Accepted : QDialog::Rejected);
            return;
        }
    }
}

QCoro::Task<int> showAlert(QWidget* parent, const QString& title, const QString& text,
                           const QStringList& buttons) {
    auto* dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    layout->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* box = new QDialogButtonBox(dialog);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = box->addButton(buttons[i], QDialogButtonBox::ActionRole);
        QObject::connect(button, &QPushButton::clicked, dialog, [button, i] { closeDialog(button, i); });
    }
    layout->addWidget(box);
    const QVariant result = co_await runModal(dialog);
    co_return result.isValid() ? result.toInt() : -1;
}

QDialog* activeModal() {
    auto& list = openModals();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (*it && (*it)->isVisible()) return *it;
    }
    return nullptr;
}

} // namespace ui
