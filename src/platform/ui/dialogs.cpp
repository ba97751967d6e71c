/*
 * Runs dialogs and sheets as awaitable tasks. runModal creates a shared Completion. The dialog's
 * finished signal completes it with the value closeDialog stored in a dynamic property;
 * destruction before that completes it with an invalid value. runModal also records the dialog for
 * activeModal, opens it and returns the awaiting task. Full-height and draggable sheets become
 * FullHeightSheet pages pushed on the window's Navigator when one is found. closeDialog walks up
 * the parents to reach either kind and then pops the page or finishes the dialog.
 */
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

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {
namespace {
// closeDialog stores the value under this property, and the finished handler reads it back.
const char* kResultProperty = "_ui_dialog_result";

// Built on first use; QPointers read null once their dialogs are destroyed.
std::vector<QPointer<QDialog>>& openModals() {
    static std::vector<QPointer<QDialog>> list;
    return list;
}

QCoro::Task<QVariant> runModal(QDialog* dialog) {
    auto completion = std::make_shared<detail::Completion>();
    // Deleted after closing; the destroyed handler then finds the completion already done, and
    // complete ignores the second call.
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog is the context object, so this connection ends with the dialog.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int) {
        completion->complete(dialog->property(kResultProperty));
    });
    // A dialog destroyed without finishing still releases its awaiter.
    QObject::connect(dialog, &QObject::destroyed, [completion] { completion->complete(QVariant()); });
    auto& modals = openModals();
    // Drops destroyed dialogs before recording the new one.
    std::erase_if(modals, [](const QPointer<QDialog>& d) { return d.isNull(); });
    modals.push_back(dialog);
    // open() shows the dialog window-modal and returns at once, so the event loop keeps running.
    dialog->open();
    return detail::awaitCompletion(completion);
}
// Marks a sheet page so closeDialog can recognise it among the parents.
const char* kSheetName = "fullHeightSheet";

// The route of a full-height or draggable sheet: the page below, dimmed,
// above the white sheet with its drag handle and content. A full-height sheet
// leaves a fixed strip of the page visible; a draggable one covers the
// fraction of the height its handle was dragged to.
class FullHeightSheet : public QWidget {
public:
    // The strip of page left visible above a full-height sheet, in pixels.
    static constexpr int kTopInset = 24;
    // The height of the handle band above the content; presses only start a drag inside it.
    static constexpr int kHandleArea = 20;
    // Fractions of the widget's height that a draggable sheet covers, at opening and at its
    // limits.
    static constexpr double kOpenFraction = 0.90;
    static constexpr double kMinFraction = 0.50;
    static constexpr double kMaxFraction = 0.95;
    // Pixels past the limit that a drag must go to dismiss the sheet.
    static constexpr int kDismissDrag = 60;

    FullHeightSheet(const QPixmap& below, QWidget* content, bool draggable)
        : m_below(below), m_draggable(draggable), m_fraction(kOpenFraction) {
        setObjectName(QString::fromLatin1(kSheetName));
        m_layout = new QVBoxLayout(this);
        m_layout->setSpacing(0);
        m_layout->addWidget(content, 1);
        placeContent();
        setFocusPolicy(Qt::StrongFocus);
    }

    int sheetTop() const {
        if (!m_draggable) return kTopInset;
        // With height 800 and fraction 0.9 the top is at 80.
        return int(std::lround(height() * (1.0 - m_fraction)));
    }
    QRect handleRect() const { return QRect(0, sheetTop(), width(), kHandleArea); }
    void dismiss() {
        // Pops this page only when a navigator is found for the sheet.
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
    void resizeEvent(QResizeEvent* event) override {
        placeContent();
        QWidget::resizeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The page snapshot is stretched over the whole sheet, then dimmed.
        if (!m_below.isNull()) p.drawPixmap(rect(), m_below, m_below.rect());
        p.fillRect(rect(), QColor(0, 0, 0, 138));
        const int top = sheetTop();
        QPainterPath sheet;
        // The extra 16 px put the bottom rounded corners below the widget, so only the top corners
        // show round.
        sheet.addRoundedRect(QRectF(0, top, width(), height() - top + 16), 16, 16);
        p.fillPath(sheet, Qt::white);
        const QRectF pill(width() / 2.0 - 20, top + 8, 40, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xBD, 0xBD, 0xBD));
        p.drawRoundedRect(pill, 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const int y = int(event->position().y());
        // -1 marks a press outside the handle band.
        m_pressY = handleRect().contains(event->position().toPoint()) ? y : -1;
        m_pressFraction = m_fraction;
        m_pullBelow = 0;
        // A press above the sheet that is not on the handle dismisses at once.
        if (m_pressY < 0 && y < sheetTop()) dismiss();  // a tap on the dimmed page
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_draggable || m_pressY < 0 || height() <= 0) return;
        // At height 800, pressed at 0.9 and dragged down 80 px: 0.9 - 80/800 = 0.8.
        const double wanted = m_pressFraction - (event->position().y() - m_pressY) / double(height());
        // Positive only when dragged past the lowest position: wanted 0.4 at height 800 gives 80,
        // over kDismissDrag, so release dismisses.
        m_pullBelow = int((kMinFraction - wanted) * height());
        const double fraction = std::clamp(wanted, kMinFraction, kMaxFraction);
        if (fraction != m_fraction) {
            m_fraction = fraction;
            placeContent();
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_pressY >= 0) {
            if (m_draggable) {
                // The handle moves the sheet; only a pull well past its lowest
                // position closes it.
                if (m_pullBelow > kDismissDrag) dismiss();
            } else if (handleRect().contains(event->position().toPoint()) ||
                       event->position().y() - m_pressY > kDismissDrag) {
                // A click on the handle, or a drag that pulls it down, closes the sheet.
                dismiss();
            }
        }
        // Resetting stops moves without a fresh press from dragging.
        m_pressY = -1;
    }

private:
    // The content starts below the handle band and follows the sheet's top.
    void placeContent() { m_layout->setContentsMargins(0, sheetTop() + kHandleArea, 0, 0); }

    QPixmap m_below;
    QVBoxLayout* m_layout;
    bool m_draggable;
    double m_fraction;
    double m_pressFraction = kOpenFraction;
    int m_pressY = -1;
    int m_pullBelow = 0;
};

} // namespace

QCoro::Task<QVariant> showDialog(QDialog* dialog) { return runModal(dialog); }

QCoro::Task<QVariant> showModalBottomSheet(QWidget* parent, QWidget* content, SheetHeight heightMode) {
    // A full-height sheet is a route of the window's navigator, so pages its
    // content pushes open above it (a dialog would stay on top of them).
    if (heightMode != SheetHeight::content) {
        // Falls through to the dialog form when there is no parent or no navigator.
        if (Navigator* nav = parent ? Navigator::of(parent) : nullptr) {
            QPixmap below;
            // The snapshot is taken before the push, while the current page is still showing.
            if (QWidget* current = nav->currentPage()) below = current->grab();
            auto* sheet = new FullHeightSheet(below, content, heightMode == SheetHeight::draggable);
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
        // A content-height sheet in an 800 px window is capped at 720 px; a full-height one at
        // 800.
        const int limit = heightMode == SheetHeight::fullHeight ? window->height() : window->height() * 9 / 10;
        // A draggable dialog always takes the limit; a content-height one takes its hint up to the
        // limit.
        const int height = heightMode == SheetHeight::draggable ? limit : std::min(sheet->sizeHint().height(), limit);
        sheet->resize(window->width(), height);
        // A top-level dialog needs global coordinates to sit on the window's bottom edge.
        sheet->move(window->mapToGlobal(QPoint(0, window->height() - height)));
    }
    return runModal(sheet);
}

void closeDialog(QWidget* inside, const QVariant& value) {
    // Any descendant works; the innermost sheet or dialog found wins.
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String(kSheetName)) {
            if (Navigator* nav = Navigator::of(w)) nav->popPage(w, value);
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->setProperty(kResultProperty, value);
            // An invalid value rejects, but finished fires either way and hands on the stored
            // property.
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
    // Plain text, so markup in the title is shown as written.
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
        // Each button captures its own index; an int QVariant is valid, so it accepts.
        QObject::connect(button, &QPushButton::clicked, dialog, [button, i] { closeDialog(button, i); });
    }
    layout->addWidget(box);
    const QVariant result = co_await runModal(dialog);
    // Any dismissal without a button press gives an invalid result, which becomes -1.
    co_return result.isValid() ? result.toInt() : -1;
}

QDialog* activeModal() {
    auto& list = openModals();
    // Searches newest first, skipping destroyed and hidden dialogs.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (*it && (*it)->isVisible()) return *it;
    }
    return nullptr;
}

} // namespace ui
