/*
 * Wraps each row in a frame with a grip label, and watches the grips through an event filter. A
 * left press on a grip starts a drag with the index stored on that grip; moves show a line at the
 * gap under the pointer; the release emits reordered when the gap is a new place. The stored index
 * is the frame's position when it was added, and the list never moves frames, so after a reorder
 * the owner clears and re-adds the rows. m_dragIndex is -1 whenever no drag runs.
 */
#include "platform/ui/reorderable_list.h"

#include "platform/ui/fonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ui {
namespace {
// A dynamic property on each grip that holds its row index and marks which watched objects are
// grips.
const char* kIndexProperty = "_ui_reorder_index";
constexpr int kRowSpacing = 8;
} // namespace

ReorderableList::ReorderableList(QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kRowSpacing);
    // A child of the list but not of the layout, so it is positioned by hand over the rows.
    m_indicator = new QWidget(this);
    m_indicator->setObjectName(QStringLiteral("reorderIndicator"));
    m_indicator->setAttribute(Qt::WA_StyledBackground, true);
    m_indicator->setStyleSheet(QStringLiteral("background: #2196F3; border-radius: 1px;"));
    m_indicator->hide();
}

void ReorderableList::addRow(QWidget* row) {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("reorderRow"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(row, 1);
    auto* grip = new QLabel(frame);
    grip->setObjectName(QStringLiteral("dragHandle"));
    grip->setPixmap(materialIcon(QStringLiteral("drag_handle")).pixmap(24, 24));
    grip->setFixedSize(32, 32);
    grip->setAlignment(Qt::AlignCenter);
    grip->setCursor(Qt::OpenHandCursor);
    grip->setToolTip(tr("Drag to reorder"));
    // The count before appending, which is the new frame's index.
    grip->setProperty(kIndexProperty, int(m_frames.size()));
    grip->installEventFilter(this);
    layout->addWidget(grip, 0, Qt::AlignVCenter);
    m_frames.append(frame);
    m_layout->addWidget(frame);
}

void ReorderableList::clear() {
    for (QWidget* frame : m_frames) {
        m_layout->removeWidget(frame);
        // Hidden at once, because deleteLater removes the frame only later.
        frame->hide();
        frame->deleteLater();
    }
    m_frames.clear();
    m_dragIndex = -1;
    m_indicator->hide();
}

int ReorderableList::count() const { return int(m_frames.size()); }

QWidget* ReorderableList::row(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    auto* layout = m_frames[index]->layout();
    // Item 0 is the row, which addRow adds before the grip.
    return layout->itemAt(0)->widget();
}

QWidget* ReorderableList::handle(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return m_frames[index]->findChild<QWidget*>(QStringLiteral("dragHandle"));
}

int ReorderableList::gapAt(int y) const {
    // The gap above the first row whose middle lies below the pointer.
    int gap = 0;
    for (QWidget* frame : m_frames) {
        // With row centres at 20, 68 and 116, y = 50 gives gap 1 and y = 200 gives gap 3, below
        // the last row.
        if (y > frame->geometry().center().y()) ++gap;
        else break;
    }
    return gap;
}

void ReorderableList::showIndicator(int gap) {
    if (m_frames.isEmpty()) return;
    int y = 0;
    // The line sits halfway into the spacing: 4 pixels above the gap's row, or 4 below the last
    // row.
    if (gap >= count()) y = m_frames.last()->geometry().bottom() + kRowSpacing / 2;
    else y = m_frames[gap]->geometry().top() - kRowSpacing / 2;
    // A 3-pixel line centred on y, kept from going above the list's top edge.
    m_indicator->setGeometry(0, std::max(0, y - 1), width(), 3);
    m_indicator->raise();
    m_indicator->show();
}

bool ReorderableList::eventFilter(QObject* watched, QEvent* event) {
    auto* grip = qobject_cast<QWidget*>(watched);
    if (!grip || !grip->property(kIndexProperty).isValid())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        m_dragIndex = grip->property(kIndexProperty).toInt();
        grip->setCursor(Qt::ClosedHandCursor);
        // Highlights the dragged row; the release clears the style sheet again.
        m_frames.value(m_dragIndex)->setStyleSheet(QStringLiteral("#reorderRow { background: #E3F2FD; }"));
        return true;
    }
    case QEvent::MouseMove: {
        if (m_dragIndex < 0) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The grip keeps getting the moves while its button is held, so the pointer is mapped from
        // the grip into list coordinates.
        showIndicator(gapAt(grip->mapTo(this, mouse->position().toPoint()).y()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_dragIndex < 0) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int from = m_dragIndex;
        // Dragging row 1 of three to gap 1 or 2 emits nothing; gap 3 emits (1, 3).
        const int gap = gapAt(grip->mapTo(this, mouse->position().toPoint()).y());
        m_dragIndex = -1;
        m_indicator->hide();
        grip->setCursor(Qt::OpenHandCursor);
        if (QWidget* frame = m_frames.value(from)) frame->setStyleSheet(QString());
        // Dropped just above or below itself: the order stays as it was.
        if (gap != from && gap != from + 1) emit reordered(from, gap);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
