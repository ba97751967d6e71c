/*
 * Shows a long list of items in rows of m_perRow while keeping widgets only for rows within half a
 * viewport above and below the view. Each row's height is measured once its widgets are made, and
 * unmeasured rows use the average measured height. m_tops, the running top of every row, is
 * derived from the heights and gives the column its fixed height. Scroll-bar changes, resizes and
 * showing all call relayout. It releases widgets that left the window, builds or rebinds the
 * missing ones, re-measures, and moves the scroll bar so the row at the top of the view stays put.
 */
#include "platform/ui/lazy_column.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace ui {

namespace {
constexpr int kFallbackHeight = 160;  // before any row is measured
}

// When the parent is the scroll area itself, the column becomes its widget, and reset() then
// rewinds the scroll bar. Otherwise the column sits somewhere inside a scrolled page, and only its
// own moves tell it where it is.
LazyColumn::LazyColumn(QAbstractScrollArea* area, QWidget* parent, Builder build)
    : QWidget(parent), m_area(area), m_build(std::move(build)), m_ownWidget(false) {
    if (auto* scroll = qobject_cast<QScrollArea*>(parent); scroll && scroll == area) {
        scroll->setWidget(this);
        m_ownWidget = true;
    }
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { relayout(); });
}

void LazyColumn::setBinder(Binder bind) { m_bind = std::move(bind); }

// A widget showing `item`: a spare one filled again, else a new one.
QWidget* LazyColumn::widgetFor(int item) {
    if (m_bind && !m_spare.empty()) {
        QWidget* widget = m_spare.back();
        m_spare.pop_back();
        m_bind(item, widget);
        return widget;
    }
    QWidget* widget = m_build(item, this);
    widget->setParent(this);
    // Polishing before the first measurement makes heightForWidth reflect the style that will be
    // drawn.
    widget->ensurePolished();
    return widget;
}

// A widget whose item left the view: kept for reuse with a binder, else gone.
void LazyColumn::release(QWidget* widget) {
    widget->hide();
    // A hidden spare keeps its parent and is only filled again by the binder in widgetFor.
    if (m_bind) m_spare.push_back(widget);
    else widget->deleteLater();
}

void LazyColumn::setRowMargins(const QMargins& margins) {
    m_margins = margins;
    m_positionsDirty = true;
    relayout();
}

void LazyColumn::setRowSpacing(int spacing) {
    m_spacing = spacing;
    m_positionsDirty = true;
    relayout();
}

void LazyColumn::setItemsPerRow(int items, int spacing) {
    m_perRow = std::max(1, items);
    m_itemSpacing = spacing;
    // Changing the number per row regroups every item, so all rows are rebuilt and measured from
    // scratch.
    reset(m_items);
}

void LazyColumn::reset(int itemCount) {
    for (auto& [item, widget] : m_made) release(widget);
    m_made.clear();
    m_items = std::max(itemCount, 0);
    // A height of -1 marks a row as not yet measured.
    m_heights.assign(std::size_t(rowCount()), -1);
    m_measuredSum = 0;
    m_measuredCount = 0;
    m_positionsDirty = true;
    if (m_ownWidget) m_area->verticalScrollBar()->setValue(0);
    relayout();
}

// Rounds up, so 7 items at 3 per row make 3 rows.
int LazyColumn::rowCount() const { return (m_items + m_perRow - 1) / m_perRow; }

QWidget* LazyColumn::itemWidget(int item) const {
    const auto it = m_made.find(item);
    return it == m_made.end() ? nullptr : it->second;
}

std::vector<int> LazyColumn::madeItems() const {
    std::vector<int> items;
    items.reserve(m_made.size());
    for (const auto& entry : m_made) items.push_back(entry.first);
    return items;
}

void LazyColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void LazyColumn::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // For its own scroll area a move is a scroll, already handled through valueChanged; inside a
    // page, a move shifts which rows are in view.
    if (!m_ownWidget) relayout();
}

void LazyColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    relayout();
}

int LazyColumn::estimate() const {
    // This is the mean of the measured rows, which stands in for every row not yet measured.
    return m_measuredCount > 0 ? int(m_measuredSum / m_measuredCount) : kFallbackHeight;
}

void LazyColumn::updatePositions() {
    // m_tops holds one entry per row plus the bottom of the last row, which is rebuilt whenever a
    // height, margin or spacing changed.
    if (!m_positionsDirty && m_tops.size() == m_heights.size() + 1) return;
    const int guess = estimate();
    m_tops.resize(m_heights.size() + 1);
    int y = m_margins.top();
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        y += (m_heights[i] < 0 ? guess : m_heights[i]) + m_spacing;
    }
    // Spacing goes only between rows, so the one added after the last row is taken back.
    if (!m_heights.empty()) y -= m_spacing;
    m_tops[m_heights.size()] = y;
    m_positionsDirty = false;
}

// The row whose span holds `y` (the last row below the end, 0 above the start).
int LazyColumn::rowAt(int y) const {
    if (m_heights.empty()) return 0;
    // The final entry is left out so y past the end yields the last row. With tops 0, 100 and 220,
    // y=150 finds 220 at index 2 and returns row 1; a negative y returns 0.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return std::max(0, int(it - m_tops.begin()) - 1);
}

// Where the top of the area's view is, in the column's coordinates.
int LazyColumn::viewTop() const {
    return -mapTo(m_area->viewport(), QPoint(0, 0)).y();
}

QRect LazyColumn::itemRect(int item, int rowWidth) const {
    const int row = item / m_perRow, column = item % m_perRow;
    const int gaps = m_itemSpacing * (m_perRow - 1);
    // The space left after the gaps is split with integer division, so remainders spread across
    // columns. With width 100, 3 per row and spacing 5, the columns span 0–30, 35–65 and 70–100.
    const int x0 = m_margins.left() + column * (rowWidth - gaps) / m_perRow + column * m_itemSpacing;
    const int x1 = m_margins.left() + (column + 1) * (rowWidth - gaps) / m_perRow + column * m_itemSpacing;
    return QRect(x0, m_tops[std::size_t(row)], x1 - x0, m_heights[std::size_t(row)]);
}

void LazyColumn::relayout() {
    // Nothing to place before the column is in the scrolled page.
    if (m_laying || !m_area->viewport()->isAncestorOf(this)) return;
    m_laying = true;
    QScrollBar* bar = m_area->verticalScrollBar();
    const int rowWidth = width() - m_margins.left() - m_margins.right();
    const int itemWidth = (rowWidth - m_itemSpacing * (m_perRow - 1)) / m_perRow;
    const int viewHeight = std::max(1, m_area->viewport()->height());
    if (rowWidth > 0 && rowWidth != m_width) {
        // Heights depend on the width: measure again from here on.
        m_width = rowWidth;
        std::fill(m_heights.begin(), m_heights.end(), -1);
        m_measuredSum = 0;
        m_measuredCount = 0;
        m_positionsDirty = true;
    }

    // Measuring rows changes positions, which can bring other rows into the window, so up to four
    // passes run until no height changes.
    for (int pass = 0; pass < 4 && itemWidth > 0; ++pass) {
        updatePositions();
        const int top = viewTop();
        const int anchor = rowAt(top);
        const int anchorTop = m_tops[std::size_t(anchor)];
        // The window reaches half a viewport beyond each edge of the view.
        const int firstRow = rowAt(top - viewHeight / 2);
        const int lastRow = rowAt(top + viewHeight + viewHeight / 2);
        const int first = firstRow * m_perRow;
        const int last = std::min(m_items - 1, (lastRow + 1) * m_perRow - 1);
        // Items far from the view go first, so their widgets can serve the items coming in.
        for (auto it = m_made.begin(); it != m_made.end();) {
            if (it->first < first || it->first > last) {
                release(it->second);
                it = m_made.erase(it);
            } else {
                ++it;
            }
        }
        bool changed = false;
        for (int row = firstRow; row <= lastRow && row < rowCount(); ++row) {
            int& known = m_heights[std::size_t(row)];
            const int end = std::min(m_items, (row + 1) * m_perRow);
            bool made = false;
            for (int item = row * m_perRow; item < end; ++item) {
                if (itemWidget(item)) continue;
                m_made.emplace(item, widgetFor(item));
                made = true;
            }
            // Only rows whose widgets were just made or filled are measured
            // (their texts laid out); the others keep their height.
            if (!made && known >= 0) continue;
            int height = 0;
            for (int item = row * m_perRow; item < end; ++item) {
                QWidget* widget = itemWidget(item);
                height = std::max(height, widget->hasHeightForWidth() ? widget->heightForWidth(itemWidth)
                                                                      : widget->sizeHint().height());
            }
            if (known != height) {
                // The running sum and count replace the row's old height rather than adding a
                // second one, so the estimate stays a true mean.
                if (known >= 0) {
                    m_measuredSum -= known;
                    --m_measuredCount;
                }
                known = height;
                m_measuredSum += height;
                ++m_measuredCount;
                changed = true;
            }
        }
        // The first pass always sets the height and corrects the scroll even without changes;
        // later passes stop as soon as nothing changed.
        if (!changed && pass > 0) break;
        m_positionsDirty = true;
        updatePositions();
        const int total = m_tops.back() + m_margins.bottom();
        if (minimumHeight() != total || maximumHeight() != total) setFixedHeight(total);
        // Keep the row the user looks at where it was.
        const int shift = m_tops[std::size_t(anchor)] - anchorTop;
        if (shift != 0) bar->setValue(bar->value() + shift);
        if (!changed) break;
    }

    // Widgets are placed and shown only after the passes end, so each moves once per relayout.
    for (const auto& [item, widget] : m_made) {
        const QRect place = itemRect(item, rowWidth);
        if (widget->geometry() != place) widget->setGeometry(place);
        if (widget->isHidden()) widget->show();
    }
    m_laying = false;
}

} // namespace ui
