#include "platform/ui/dialogs.h"

#include "platform/ui/completion.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
const char* kSheetName = "fullHeightSheet";

// The route of a full-height sheet: the page below, dimmed, in a strip at the
// top, then the white sheet with its drag handle and content.
class FullHeightSheet : public QWidget {
public:
    static constexpr int kTopInset = 24;
    static constexpr int kHandleArea = 20;

    FullHeightSheet(const QPixmap& below, QWidget* content) : m_below(below) {
        setObjectName(QString::fromLatin1(kSheetName));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, kTopInset + kHandleArea, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content, 1);
        setFocusPolicy(Qt::StrongFocus);
    }

    QRect handleRect() const { return QRect(0, kTopInset, width(), kHandleArea); }
    void dismiss() {
        if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
    }

protected:
    // Escape reaches the sheet from whatever inside it has the focus.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            dismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_below.isNull()) p.drawPixmap(rect(), m_below, m_below.rect());
        p.fillRect(rect(), QColor(0, 0, 0, 138));
        QPainterPath sheet;
        sheet.addRoundedRect(QRectF(0, kTopInset, width(), height() - kTopInset + 16), 16, 16);
        p.fillPath(sheet, Qt::white);
        const QRectF pill(width() / 2.0 - 20, kTopInset + 8, 40, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xBD, 0xBD, 0xBD));
        p.drawRoundedRect(pill, 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_pressY = handleRect().contains(event->position().toPoint()) ? int(event->position().y()) : -1;
        if (m_pressY < 0 && event->position().y() < kTopInset) dismiss();  // a tap on the dimmed page
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A click on the handle, or a drag that pulls it down, closes the sheet.
        if (m_pressY >= 0 && (handleRect().contains(event->position().toPoint()) || event->position().y() - m_pressY > 60))
            dismiss();
        m_pressY = -1;
    }

private:
    QPixmap m_below;
    int m_pressY = -1;
};

} // namespace

QCoro::Task<QVariant> showDialog(QDialog* dialog) { return runModal(dialog); }

QCoro::Task<QVariant> showModalBottomSheet(QWidget* parent, QWidget* content, SheetHeight heightMode) {
    // A full-height sheet is a route of the window's navigator, so pages its
    // content pushes open above it (a dialog would stay on top of them).
    if (heightMode == SheetHeight::fullHeight) {
        if (Navigator* nav = parent ? Navigator::of(parent) : nullptr) {
            QPixmap below;
            if (QWidget* current = nav->currentPage()) below = current->grab();
            auto* sheet = new FullHeightSheet(below, content);
            return nav->push(sheet, QString::fromLatin1(kSheetName));
        }
    }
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
        if (w->objectName() == QLatin1String(kSheetName)) {
            if (Navigator* nav = Navigator::of(w)) nav->popPage(w, value);
            return;
        }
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
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    layout->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setTextFormat(Qt::PlainText);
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
