/*
 * Places items row by row in equal cells. The column count comes from the caller's function of the
 * content width, each cell takes an equal share of that width after the gaps, and the cell height
 * comes from cellHeight. heightForWidth and setGeometry share this arithmetic, so the height the
 * layout asks for fits the rows it places. The layout deletes its items when destroyed.
 */
#include "platform/ui/ratio_grid_layout.h"

#include <QWidget>

#include <cmath>

namespace ui {

RatioGridLayout::RatioGridLayout(std::function<int(int)> columnsForWidth, qreal cellRatio, int spacing,
                                 QWidget* parent)
    : QLayout(parent), m_columnsFor(std::move(columnsForWidth)), m_ratio(cellRatio), m_gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

RatioGridLayout::~RatioGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

// At least one column, even if the function returns 0 or less, so the divisions below never divide
// by zero.
int RatioGridLayout::columnsFor(int width) const { return qMax(1, m_columnsFor(width)); }

void RatioGridLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* RatioGridLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int RatioGridLayout::cellHeight(qreal cellWidth) const {
    // What the tallest item needs at this width (a title that wraps to a
    // second line in a narrow cell makes the row taller).
    int minimum = 0;
    for (const QLayoutItem* item : m_items) {
        minimum = qMax(minimum, item->minimumSize().height());
        if (item->hasHeightForWidth()) minimum = qMax(minimum, item->minimumHeightForWidth(int(std::floor(cellWidth))));
    }
    // A 150-wide cell with ratio 1.5 is 100 high, unless an item needs more.
    return qMax(minimum, int(std::floor(cellWidth / m_ratio)));
}

int RatioGridLayout::heightForWidth(int outerWidth) const {
    if (m_items.isEmpty()) return 0;
    const QMargins margins = contentsMargins();
    const int width = outerWidth - margins.left() - margins.right();
    const int cols = columnsFor(width);
    // Rounds up: 7 items in 3 columns make 3 rows.
    const int rows = int((m_items.size() + cols - 1) / cols);
    // With width 600, 3 columns and a 12-pixel gap, each cell is (600 - 24) / 3 = 192.
    const qreal cellW = qMax<qreal>(0, (width - (cols - 1) * m_gap) / qreal(cols));
    const int cellH = cellHeight(cellW);
    return rows * cellH + (rows - 1) * m_gap + margins.top() + margins.bottom();
}

QSize RatioGridLayout::minimumSize() const { return {0, 0}; }

QSize RatioGridLayout::sizeHint() const {
    // Before the layout has a geometry, the hint assumes a width of 600.
    const int width = geometry().width() > 0 ? geometry().width() : 600;
    return {width, heightForWidth(width)};
}

void RatioGridLayout::setGeometry(const QRect& outer) {
    QLayout::setGeometry(outer);
    const QRect rect = outer.marginsRemoved(contentsMargins());
    const int cols = columnsFor(rect.width());
    const qreal cellW = qMax<qreal>(0, (rect.width() - (cols - 1) * m_gap) / qreal(cols));
    const int cellH = cellHeight(cellW);
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = i / cols;
        const int col = i % cols;
        // x is rounded from the fractional cell width, so rounding errors do not pile up across
        // columns; the floored width keeps a cell from overlapping the next.
        const int x = rect.x() + int(std::round(col * (cellW + m_gap)));
        const int y = rect.y() + row * (cellH + m_gap);
        m_items[i]->setGeometry(QRect(x, y, int(std::floor(cellW)), cellH));
    }
}

} // namespace ui
