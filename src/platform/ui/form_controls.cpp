#include "platform/ui/form_controls.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

namespace ui {

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 6;

QFont smallFont(QFont font) {
    if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(font.pixelSize() * 0.85)));
    else font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// The drop-down or number box that `object` is, or whose text field it is.
QWidget* formControl(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) return widget;
    if (qobject_cast<QLineEdit*>(widget)) {
        QWidget* parent = widget->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)) return parent;
    }
    return nullptr;
}

class FormControlRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            if (QWidget* control = formControl(watched); control && control == watched) polish(control);
        } else if (event->type() == QEvent::Show) {
            if (auto* popup = qobject_cast<QWidget*>(watched); popup && popup->isWindow())
                if (auto* combo = qobject_cast<QComboBox*>(popup->parentWidget())) fitPopup(combo, popup);
        } else if (event->type() == QEvent::Wheel) {
            QWidget* control = formControl(watched);
            if (control && !control->hasFocus()) {
                scrollPage(control, static_cast<QWheelEvent*>(event));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void polish(QWidget* control) {
        if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
        auto* combo = qobject_cast<QComboBox*>(control);
        if (!combo) return;
        if (!qobject_cast<DropDownDelegate*>(combo->itemDelegate())) combo->setItemDelegate(new DropDownDelegate(combo));
        // The entries' lengths never decide the width of the drop-down.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        if (combo->minimumContentsLength() == 0) combo->setMinimumContentsLength(6);
    }
    // The open list is as wide as its drop-down (its entries are cut to it),
    // never as wide as its longest entry.
    static void fitPopup(QComboBox* combo, QWidget* popup) {
        const int width = std::min(popup->width(), std::max(combo->width(), 160));
        if (width == popup->width()) return;
        const int left = combo->mapToGlobal(QPoint(0, 0)).x();
        popup->setGeometry(left, popup->y(), width, popup->height());
    }
    // Hands the wheel to the nearest scrolling page around the control.
    static void scrollPage(QWidget* control, QWheelEvent* event) {
        event->accept();
        for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (!area) continue;
            QWidget* viewport = area->viewport();
            QWheelEvent copy(viewport->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                             event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                             event->source(), event->pointingDevice());
            QCoreApplication::sendEvent(viewport, &copy);
            return;
        }
    }
};

} // namespace

void installFormControls(QApplication& app) {
    static QPointer<FormControlRules> rules;
    if (rules) return;
    rules = new FormControlRules(&app);
    app.installEventFilter(rules);
}

QStringList DropDownDelegate::shownLines(const QStyleOptionViewItem& option, const QModelIndex& index, int width) {
    QStringList lines;
    const int room = std::max(0, width - 2 * kPadX);
    const QFont small = smallFont(option.font);
    lines << option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, room);
    const QString subtitle = index.data(subtitleRole).toString();
    if (!subtitle.isEmpty()) lines << QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, room);
    return lines;
}

QSize DropDownDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool twoLines = !index.data(subtitleRole).toString().isEmpty();
    const int height = opt.fontMetrics.height() * (twoLines ? 2 : 1) + 2 * kPadY + (twoLines ? 2 : 0);
    // No width of its own: the list is as wide as the drop-down and cuts the texts.
    return {2 * kPadX, height};
}

void DropDownDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The panel (selection, hover) only: the texts are drawn once, below.
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, view);

    const QStringList lines = shownLines(opt, index, option.rect.width());
    const QRect area = option.rect.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(area, Qt::AlignLeft | (lines.size() > 1 ? Qt::AlignTop : Qt::AlignVCenter), lines.first());
    if (lines.size() > 1) {
        painter->setFont(smallFont(opt.font));
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : QColor(0x75, 0x75, 0x75));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignBottom, lines.at(1));
    }
    painter->restore();
}

} // namespace ui
