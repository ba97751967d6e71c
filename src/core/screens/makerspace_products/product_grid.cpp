/*
 * Lays products out as a grid of fixed-ratio cells inside a scroll area, creating card widgets
 * only for the rows near the viewport. relayout works out the column count, the cell size and the
 * total height from the widths. updateVisible then maps the scroll position to a range of product
 * indexes. Cards that left the range go to m_spare, and spare or new cards are bound to indexes
 * that entered it. Scrolling, a range change, a resize and setProducts all end in updateVisible,
 * and m_shown plus m_spare hold every card takeCard has made.
 */
#include "core/screens/makerspace_products/product_grid.h"

#include "core/screens/makerspace_products/maker_space_screen.h"
#include "core/screens/makerspace_products/product_card.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

ProductGrid::ProductGrid(QScrollArea* area) : QWidget(nullptr), m_area(area) {
    setObjectName(QStringLiteral("productGrid"));
    // Range changes redraw as well as value changes, because a new grid height or viewport size
    // changes which rows are in view without moving the bar.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisible(); });
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateVisible(); });
}

void ProductGrid::setProducts(const QList<MakerSpaceProduct>& products) {
    m_products = products;
    // Every shown card is bound afresh.
    for (ProductCard* card : std::as_const(m_shown)) {
        card->hide();
        m_spare.append(card);
    }
    m_shown.clear();
    relayout();
}

void ProductGrid::resizeEvent(QResizeEvent*) { relayout(); }

void ProductGrid::relayout() {
    const int width = std::max(1, this->width());
    // Columns follow the whole width of the area; a scroll bar does not take one away.
    const int columns = MakerSpaceScreen::columnsForWidth(m_area ? m_area->width() : width);
    // Worked example: width 400 and 3 columns give (400 - 32 - 32) / 3 = 112 wide and int(112 /
    // 0.75) = 149 high. Ten products then need (10 + 2) / 3 = 4 rows and a height of 32 + 4 × 149
    // + 3 × 16 = 676.
    const int cellWidth = std::max(1, (width - 2 * kSpacing - (columns - 1) * kSpacing) / columns);
    const QSize cell(cellWidth, int(cellWidth / 0.75));
    const int rows = int((m_products.size() + columns - 1) / columns);
    const int height = rows == 0 ? 0 : 2 * kSpacing + rows * cell.height() + (rows - 1) * kSpacing;
    const bool changed = columns != m_columns || cell != m_cell;
    m_columns = columns;
    m_cell = cell;
    // The height covers every row, so the scroll range spans the whole list even though only rows
    // near the view have cards.
    if (minimumHeight() != height) setMinimumHeight(height);
    // A new column count or cell size sends every shown card back to the spare list, and
    // updateVisible then binds and places each one afresh.
    if (changed) {
        for (ProductCard* card : std::as_const(m_shown)) {
            card->hide();
            m_spare.append(card);
        }
        m_shown.clear();
    }
    updateVisible();
}

ProductCard* ProductGrid::takeCard() {
    if (!m_spare.isEmpty()) return m_spare.takeLast();
    auto* card = new ProductCard(this);
    // The lambdas read card->product() when they fire, so a recycled card reports the product it
    // is bound to at that moment.
    connect(card, &ProductCard::tapped, this, [this, card] { emit productTapped(card->product()); });
    connect(card, &ProductCard::addPressed, this, [this, card] { emit addToCartPressed(card->product()); });
    return card;
}

void ProductGrid::updateVisible() {
    // Without a scroll area, products or a cell size there is nothing to place, so every shown
    // card is recycled.
    if (!m_area || m_products.isEmpty() || m_cell.isEmpty()) {
        for (ProductCard* card : std::as_const(m_shown)) {
            card->hide();
            m_spare.append(card);
        }
        m_shown.clear();
        return;
    }
    const int top = m_area->verticalScrollBar()->value();
    const int bottom = top + m_area->viewport()->height();
    const int rowHeight = m_cell.height() + kSpacing;
    const int rows = int((m_products.size() + m_columns - 1) / m_columns);
    // One row more on either side, so a short scroll never shows a gap.
    const int firstRow = std::max(0, (top - kSpacing) / rowHeight - 1);
    const int lastRow = std::min(rows - 1, (bottom - kSpacing) / rowHeight + 1);
    const int first = firstRow * m_columns;
    const int last = std::min<int>(int(m_products.size()) - 1, (lastRow + 1) * m_columns - 1);

    // Cards outside [first, last] are recycled before the loop below, so takeCard can reuse them
    // at once.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->hide();
            m_spare.append(it.value());
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        ProductCard* card = m_shown.value(i);
        if (!card) {
            card = takeCard();
            card->setProduct(m_products.at(i));
            m_shown.insert(i, card);
        }
        const int row = i / m_columns;
        const int column = i % m_columns;
        card->setGeometry(kSpacing + column * (m_cell.width() + kSpacing), kSpacing + row * rowHeight, m_cell.width(),
                          m_cell.height());
        card->show();
    }
}

QList<ProductCard*> ProductGrid::visibleCards() const {
    // QHash iteration has no order, hence the sort.
    QList<int> indexes = m_shown.keys();
    std::sort(indexes.begin(), indexes.end());
    QList<ProductCard*> cards;
    for (int i : indexes) cards.append(m_shown.value(i));
    return cards;
}
