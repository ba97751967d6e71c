#include "platform/ui/form_controls.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionComboBox>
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

// The arrow's room at the right end of every drop-down, inside its border and
// clear of its rounded corners. Without these rules a drop-down whose border
// comes from a style sheet gets the base style's square arrow button pressed
// against its right edge, over the border and the corners.
const QString kArrowRules = QStringLiteral(
    "\n/* drop-down arrow */ QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
    " width: 36px; border: none; background: transparent; }"
    " QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"
    " QWidget#dropDownArrow { background: transparent; border: none; }");

// The chevron of a drop-down, drawn over its arrow room as a path so it is
// sharp at any scale.
class DropDownArrow : public QWidget {
public:
    static inline const QString kName = QStringLiteral("dropDownArrow");

    explicit DropDownArrow(QComboBox* combo) : QWidget(combo), m_combo(combo) {
        setObjectName(kName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        combo->installEventFilter(this);
        place();
        show();
    }

    // Gives `combo` its arrow room and chevron (once).
    static void attach(QComboBox* combo) {
        keepRules(combo);
        if (!combo->findChild<QWidget*>(kName, Qt::FindDirectChildrenOnly)) new DropDownArrow(combo);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_combo) {
            switch (event->type()) {
            case QEvent::StyleChange:
                keepRules(m_combo);  // a style sheet set later replaces the rules
                [[fallthrough]];
            case QEvent::Resize:
            case QEvent::LayoutDirectionChange:
            case QEvent::Show:
                place();
                break;
            case QEvent::EnabledChange:
                update();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_combo->isEnabled() ? QColor(0, 0, 0, 138) : QColor(0, 0, 0, 66);
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = QRectF(rect()).center();
        const QPointF chevron[] = {{c.x() - 5, c.y() - 2.5}, {c.x(), c.y() + 2.5}, {c.x() + 5, c.y() - 2.5}};
        painter.drawPolyline(chevron, 3);
    }

private:
    static void keepRules(QComboBox* combo) {
        const QString sheet = combo->styleSheet();
        if (!sheet.contains(kArrowRules)) combo->setStyleSheet(sheet + kArrowRules);
    }
    void place() {
        QStyleOptionComboBox option;
        option.initFrom(m_combo);
        option.editable = m_combo->isEditable();
        option.frame = m_combo->hasFrame();
        option.subControls = QStyle::SC_All;
        QRect room = m_combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, m_combo);
        if (room.isEmpty()) room = QRect(m_combo->width() - 36, 0, 36, m_combo->height());
        setGeometry(room);
        raise();
    }

    QComboBox* m_combo;
};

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
        DropDownArrow::attach(combo);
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
