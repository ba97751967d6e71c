#pragma once
// The store's product grid inside a scroll area. Columns follow the width
// (see MakerSpaceScreen::columnsForWidth), cells are 16 apart with a margin
// of 16 and 0.75 as wide as high. Only the rows in view have card widgets,
// which are reused as the grid scrolls, so a long list costs no more than a
// screenful.

#include "core/screens/makerspace_products/maker_space_product.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class ProductCard;

class ProductGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 16;

    explicit ProductGrid(QScrollArea* area);

    void setProducts(const QList<MakerSpaceProduct>& products);
    int columns() const { return m_columns; }
    QSize cellSize() const { return m_cell; }
    // The cards now shown, in product order.
    QList<ProductCard*> visibleCards() const;

signals:
    void productTapped(const MakerSpaceProduct& product);
    void addToCartPressed(const MakerSpaceProduct& product);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void updateVisible();
    ProductCard* takeCard();

    QPointer<QScrollArea> m_area;
    QList<MakerSpaceProduct> m_products;
    int m_columns = 1;
    QSize m_cell;
    QHash<int, ProductCard*> m_shown;   // product index -> card
    QList<ProductCard*> m_spare;
};
